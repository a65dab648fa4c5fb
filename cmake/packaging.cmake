# Install rules and Debian packages (CPack) for Linux. Three packages, so that a production line
# or a headless server takes the command-line tool without Qt, and only a test machine takes the
# simulator:
#   quorvane-cli     the CLI, its man page and the udev rule for the device
#   quorvane         the desktop program, its desktop entry, icons and man page; it depends on
#                    quorvane-cli, whose udev rule gives it the device
#   quorvane-devsim  the simulated device and its man page
# scripts/package.sh builds them into build/packages/.
include(GNUInstallDirs)

set(QV_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(QV_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
set(QV_MAINTAINER "Quorvane maintainers <maintainers@users.noreply.c-seed-772bb40e.example>")

# The device's USB ids, read from the header that the programs take them from, so that the udev
# rule, the software centre's entry and the udev test bed name the device the programs look for.
set(QV_USB_IDS_HEADER ${PROJECT_SOURCE_DIR}/src/platform/device_usb_ids.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QV_USB_IDS_HEADER})
file(STRINGS ${QV_USB_IDS_HEADER} qv_usb_id_lines
     REGEX "^inline constexpr char k[A-Za-z]+\\[\\] = \"[0-9a-f]+\";$")
foreach(line IN LISTS qv_usb_id_lines)
  if(line MATCHES "^inline constexpr char k([A-Za-z]+)\\[\\] = \"([0-9a-f]+)\";$")
    set(qv_usb_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endif()
endforeach()
if(NOT qv_usb_VendorId OR NOT qv_usb_ProductId OR NOT qv_usb_InterfaceNumber)
  message(FATAL_ERROR "${QV_USB_IDS_HEADER} names no vendor, product and interface")
endif()
set(QV_USB_VENDOR_ID ${qv_usb_VendorId})
set(QV_USB_PRODUCT_ID ${qv_usb_ProductId})
set(QV_USB_INTERFACE_NUMBER ${qv_usb_InterfaceNumber})
string(TOUPPER ${QV_USB_VENDOR_ID} QV_USB_VENDOR_ID_UPPER)
string(TOUPPER ${QV_USB_PRODUCT_ID} QV_USB_PRODUCT_ID_UPPER)

# The release date, the date of the changelog's last entry (YYYY-MM-DD): the man pages' date and
# the software centre's release.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QV_PACKAGING_DIR}/debian/changelog)
file(STRINGS ${QV_PACKAGING_DIR}/debian/changelog qv_trailer REGEX "^ -- " LIMIT_COUNT 1)
set(qv_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT qv_trailer MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/debian/changelog: no date in its last entry")
endif()
list(FIND qv_months ${CMAKE_MATCH_2} qv_month)
math(EXPR qv_month "${qv_month} + 1")
math(EXPR qv_day "${CMAKE_MATCH_1}")
foreach(part qv_month qv_day)
  if(${part} LESS 10)
    set(${part} 0${${part}})
  endif()
endforeach()
set(QV_RELEASE_DATE ${CMAKE_MATCH_3}-${qv_month}-${qv_day})

# component -> package name
set(QV_PACKAGE_cli quorvane-cli)
set(QV_PACKAGE_desktop quorvane)
set(QV_PACKAGE_devsim quorvane-devsim)

# Compresses a file as Debian wants it (gzip -9n: no name, no time stamp) at build time.
function(qv_gzip_at_build input output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" qv-gzip ${input} ${output}
    DEPENDS ${input}
    VERBATIM)
endfunction()

# A program with its man page (packaging/man/<program>.1, its version filled in) and the
# package's copyright file and changelog.
function(qv_install_program target program component)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})

  configure_file(${QV_PACKAGING_DIR}/man/${program}.1 ${QV_PACKAGING_OUT}/man/${program}.1 @ONLY)
  qv_gzip_at_build(${QV_PACKAGING_OUT}/man/${program}.1 ${QV_PACKAGING_OUT}/man/${program}.1.gz)
  set(package ${QV_PACKAGE_${component}})
  qv_gzip_at_build(${QV_PACKAGING_DIR}/debian/changelog
                   ${QV_PACKAGING_OUT}/doc/${package}/changelog.gz)
  add_custom_target(${program}-docs ALL
    DEPENDS ${QV_PACKAGING_OUT}/man/${program}.1.gz ${QV_PACKAGING_OUT}/doc/${package}/changelog.gz)

  install(FILES ${QV_PACKAGING_OUT}/man/${program}.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  install(FILES ${QV_PACKAGING_DIR}/debian/copyright ${QV_PACKAGING_OUT}/doc/${package}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()

qv_install_program(quorvane-cli quorvane-cli cli)
# udev reads /usr/lib/udev/rules.d (the same folder as /lib/udev/rules.d on a merged /usr).
configure_file(${QV_PACKAGING_DIR}/linux/70-quorvane.rules.in
               ${QV_PACKAGING_OUT}/linux/70-quorvane.rules @ONLY)
install(FILES ${QV_PACKAGING_OUT}/linux/70-quorvane.rules
        DESTINATION lib/udev/rules.d COMPONENT cli)
# bash-completion loads a command's completion from here the first time the command is completed.
install(FILES ${QV_PACKAGING_DIR}/linux/quorvane-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quorvane-cli
        COMPONENT cli)
# The sysfs test bed for the rule (tests/packaging/udev-rule-test.sh).
configure_file(${PROJECT_SOURCE_DIR}/tests/packaging/udev-testbed.umockdev.in
               ${QV_PACKAGING_OUT}/test/udev-testbed.umockdev @ONLY)

qv_install_program(quorvane-devsim quorvane-devsim devsim)

set(QV_COMPONENTS cli devsim)
if(TARGET quorvane)
  list(APPEND QV_COMPONENTS desktop)
  qv_install_program(quorvane quorvane desktop)
  install(FILES ${QV_PACKAGING_DIR}/linux/quorvane.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)

  # The software centre's entry, with the device's modalias so that a centre can offer the
  # package when the device is plugged in. A component id is a reverse domain name: the
  # maintainers' domain, its hyphens written as underscores as AppStream asks.
  set(QV_APPSTREAM_ID example.c_seed_772bb40e.quorvane)
  # Where docs/main-window.png is published; a software centre shows the picture from there.
  set(QV_SCREENSHOT_URL "https://c-seed-772bb40e.example/quorvane/docs/main-window.png"
      CACHE STRING "The public address of docs/main-window.png for the AppStream entry")
  configure_file(${QV_PACKAGING_DIR}/linux/quorvane.metainfo.xml.in
                 ${QV_PACKAGING_OUT}/linux/${QV_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${QV_PACKAGING_OUT}/linux/${QV_APPSTREAM_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)

  # The icons of the hicolor theme, made from the program's picture with ImageMagick.
  find_program(QV_CONVERT NAMES convert PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(QV_CONVERT NAMES convert)
  if(QV_CONVERT)
    set(icons ${QV_PACKAGING_OUT}/icons)
    add_custom_command(
      OUTPUT ${icons}/128x128/apps/quorvane.png
      COMMAND ${QV_PACKAGING_DIR}/icons/make-icons.sh ${PROJECT_SOURCE_DIR}/resources/picture.png
              ${icons}
      DEPENDS ${QV_PACKAGING_DIR}/icons/make-icons.sh ${PROJECT_SOURCE_DIR}/resources/picture.png
      VERBATIM)
    add_custom_target(quorvane-icons ALL DEPENDS ${icons}/128x128/apps/quorvane.png)
    install(DIRECTORY ${icons}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
            COMPONENT desktop)
  else()
    message(WARNING "ImageMagick's convert not found: the desktop program installs without icons")
  endif()
endif()

# The Debian packages. A description is its synopsis, a line end and its paragraphs; CPack indents
# them and writes the empty line between paragraphs as " .".
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvane maintainers")
set(CPACK_PACKAGE_CONTACT ${QV_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${QV_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QV_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries each package needs, found by dpkg-shlibdeps from its binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME quorvane-cli)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_CLI_DESCRIPTION "service tool for the Quorvane device, command line
The Quorvane field device's controller is a Holtek ARM microcontroller on
USB (04d9:8008) as a serial port. quorvane-cli backs up the device's
settings to a file, uploads a firmware image and restores saved settings,
from a terminal or a script, with exit codes for production lines.

This package also holds the udev rule that lets the user logged in at the
machine open the device, keeps ModemManager away from it and names its
port /dev/quorvane-N.")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME quorvane)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "quorvane-cli (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "service tool for the Quorvane device, desktop program
The Quorvane field device's controller is a Holtek ARM microcontroller on
USB (04d9:8008) as a serial port. This desktop program (Qt 6, Russian
interface) shows three steps in one window: back up the device's settings
to a file, upload a firmware image, and write saved settings back.")

set(CPACK_DEBIAN_DEVSIM_PACKAGE_NAME quorvane-devsim)
set(CPACK_DEBIAN_DEVSIM_DESCRIPTION "simulated Quorvane device on a pseudo-terminal
quorvane-devsim plays the Quorvane field device's boot loader and settings
store on a pseudo-terminal, with faults on request (silence, busy replies,
bad checksums, delays, an unplugged port), so that quorvane and
quorvane-cli can be tried and tested without hardware.")

include(CPack)
