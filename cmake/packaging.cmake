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
install(FILES ${QV_PACKAGING_DIR}/linux/70-quorvane.rules
        DESTINATION lib/udev/rules.d COMPONENT cli)

qv_install_program(quorvane-devsim quorvane-devsim devsim)

set(QV_COMPONENTS cli devsim)
if(TARGET quorvane)
  list(APPEND QV_COMPONENTS desktop)
  qv_install_program(quorvane quorvane desktop)
  install(FILES ${QV_PACKAGING_DIR}/linux/quorvane.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)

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
