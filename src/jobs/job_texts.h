#pragma once

namespace qv::texts {

// The jobs' progress stages and messages, exactly as the user has always seen them.
inline constexpr const char* kConnecting = "Не могу подключиться к МК...";
inline constexpr const char* kIdentifying = "Определение версии МК...";
inline constexpr const char* kUploading = "Загрузка прошивки...";
inline constexpr const char* kReadingSettings = "Чтение настроек...";
inline constexpr const char* kReadingFat = "Чтение FAT...";
inline constexpr const char* kWritingSettings = "Запись настроек...";
// Our own stages: the safety copy before an upload, and the read-back after a restore.
inline constexpr const char* kSavingSettings = "Сохранение настроек...";
inline constexpr const char* kCheckingSettings = "Проверка настроек...";

inline constexpr const char* kTypeMismatch = "Тип МК не совпадает с версией ПО.";
inline constexpr const char* kLowSupply = "Низкое питание устройства(1).";
inline constexpr const char* kEraseFailed = "Ошибка стирания памяти программ.";
inline constexpr const char* kAddressError1 = "Ошибка адресации (1).";
inline constexpr const char* kAddressError2 = "Ошибка адресации (2).";
inline constexpr const char* kWriteFailed1 = "Сбой при записи.";
inline constexpr const char* kWriteFailed2 = "Сбой при записи(2).";
inline constexpr const char* kUploadDone =
    "Загрузка окончена. Производится сброс настроек. Через 10 секуд отключите МК от компьютера.";

inline constexpr const char* kSavedToFile = "Настройки сохранены в файл ";

inline constexpr const char* kReplugPrompt =
    "Отключите МК от USB. Подождите 5 секунд, вновь подключите и через 10 секунд нажмите кнопку "
    "\"Yes\".";
inline constexpr const char* kDeviceVersionMismatch =
    "Версия настроек не совпадает с версией устройства!";
inline constexpr const char* kFirmwareVersionMismatch =
    "Версия настроек не совпадает с версией прошивки!";
inline constexpr const char* kSettingsWritten = "Настройки записаны в МК";

// The safety copy before an upload could not be made; followed by the reason. The desktop
// programs add the question, the CLI its hint.
inline constexpr const char* kSafetyCopyFailed =
    "Не удалось сохранить копию настроек МК перед загрузкой прошивки: ";
inline constexpr const char* kGoOnWithoutSafetyCopy =
    "\n\nЗагрузка прошивки сбросит настройки МК. Продолжить без копии настроек?";

// The read-back after a restore found the device holding other bytes than were sent (a printf
// format): the area's number and address, the offset in the area of the first byte that differs,
// the byte sent and the byte read.
inline constexpr const char* kVerifyMismatchFormat =
    "Проверка не пройдена: область %u (адрес 0x%04X), байт %u: записано 0x%02X, прочитано "
    "0x%02X. Настройки в МК не совпадают с файлом.";

// The waits for the device to be unplugged and plugged back in (restore --wait-replug, the service
// cycle), in the style of the system's own texts.
inline constexpr const char* kReplugUnplug =
    "Отключите МК от USB, подождите 5 секунд и вновь подключите его...";
inline constexpr const char* kReplugGone = "МК отключён. Подключите его вновь...";
// Followed by the settle time in seconds and kReplugBackEnd.
inline constexpr const char* kReplugBack = "МК подключён. Ожидание ";
inline constexpr const char* kReplugBackEnd = " с...";
inline constexpr const char* kReplugTimedOut =
    "МК не был переподключён за отведённое время. Настройки не записаны.";

// The device's own time after an upload, counted down before the re-plug: followed by the seconds
// left and kResetWaitEnd. No-break spaces keep "Подождите 10 с..." on one line in the dialog.
inline constexpr const char* kResetWait = "Производится сброс настроек МК. Подождите\u00A0";
inline constexpr const char* kResetWaitEnd = "\u00A0с...";
// The device was pulled before that time was up: the seconds it stayed, then kEarlyPullEnd.
inline constexpr const char* kEarlyPull = "МК был отключён через ";
inline constexpr const char* kEarlyPullEnd =
    " с после загрузки прошивки, раньше, чем закончился сброс его настроек: сброс мог не "
    "завершиться.";

// How the service cycle ends: done (followed by the backup's name), or stopped before the upload
// began, or stopped from the upload on (the backup's name between kServiceSettingsKept and
// kServiceSettingsKeptEnd).
inline constexpr const char* kServiceDone =
    "Прошивка загружена. Настройки восстановлены и проверены. Копия настроек: ";
inline constexpr const char* kServiceDoneUnverified =
    "Прошивка загружена. Настройки восстановлены. Копия настроек: ";
inline constexpr const char* kServiceNothingChanged =
    "Прошивка не загружена. Настройки МК не изменены.";
// After kServiceNothingChanged when the backup was written before the cycle stopped, with its name.
inline constexpr const char* kServiceNothingChangedCopy = " Копия настроек: ";
inline constexpr const char* kServiceSettingsKept = "Настройки МК сохранены в файле ";
inline constexpr const char* kServiceSettingsKeptEnd =
    ". Когда МК будет подключён, запишите их шагом 3 (\"Записать настройки в МК\").";

// A production line's waits between its devices (the CLI's line): for the next device, and for
// the device just served to be taken out, done or not.
inline constexpr const char* kLineConnect = "Подключите МК к USB...";
inline constexpr const char* kLineTakeOut = "Готово. Отключите МК от USB...";
inline constexpr const char* kLineTakeOutFailed =
    "МК не обслужен. Отключите его от USB и отложите...";
// A device whose settings differ from the reference the line compares it with.
inline constexpr const char* kLineTakeOutDiffers =
    "Настройки МК отличаются от файла. Отключите его от USB и отложите...";

// Refusals of input that would otherwise send wrong bytes to the device. Each ends the job before
// anything is written.
inline constexpr const char* kFirmwareFileDamaged =
    "Файл прошивки повреждён: он короче 7 байт описания (тип МК, версия, адрес загрузки).";
inline constexpr const char* kSettingsFileDamaged =
    "Файл настроек повреждён: он короче слова версии и таблицы областей (62 байта).";
// Followed by the area number and kAreaOutsideEnd.
inline constexpr const char* kAreaOutsideFile = "Файл настроек повреждён: область ";
inline constexpr const char* kAreaOutsideEnd = " лежит за пределами сохранённых настроек.";
inline constexpr const char* kDeviceFatTooLong =
    "Таблица областей МК повреждена: в ней больше 23 записей. Настройки не записаны.";
// Followed by the area number and kAreaTooShortEnd.
inline constexpr const char* kAreaTooShort = "Таблица областей повреждена: длина области ";
inline constexpr const char* kAreaTooShortEnd = " меньше 4 байт. Настройки не записаны.";

// A restore limited to some areas (restore --areas): a list that is not one (the list between
// kAreaListBad and kAreaListBadMiddle, then the reason), and an area that a restore of the file
// does not write (the area, the middle, the count, kAreaListEnd). Nothing is written.
inline constexpr const char* kAreaListBad = "Неверный список областей \"";
inline constexpr const char* kAreaListBadMiddle = "\": ";
inline constexpr const char* kAreaListNotNumbers =
    "нужны номера областей от 1 через запятую, например 2 или 1,3.";
inline constexpr const char* kAreaListTwice = "номер области повторяется.";
inline constexpr const char* kAreaNotPaired = "Области ";
inline constexpr const char* kAreaNotPairedMiddle = " нет в таблицах файла и МК: общих областей ";
inline constexpr const char* kAreaNotInFile = "Области ";
inline constexpr const char* kAreaNotInFileMiddle =
    " нет в файле настроек: в его таблице областей ";
inline constexpr const char* kAreaListEnd = ". Настройки не записаны.";

// The desktop programs' question before a restore writes (ini "Common", "Preview"): when the
// device already holds what would be written, and when some areas would change (the areas and
// the number of bytes, see PreviewQuestion).
inline constexpr const char* kPreviewSame =
    "Настройки МК уже совпадают с файлом. Записать всё равно?";
inline constexpr const char* kPreviewOneArea = "Будет изменена область ";
inline constexpr const char* kPreviewAreas = "Будут изменены области ";
inline constexpr const char* kPreviewEnd = "). Записать?";
// The Russian word for bytes after a number: 1, 21 байт; 2, 3, 4, 22 байта; 5, 11, 12 байт.
inline constexpr const char* kByteOne = "байт";
inline constexpr const char* kByteFew = "байта";
inline constexpr const char* kByteMany = "байт";

// File errors, followed by the file's name, ": " and the system's reason.
inline constexpr const char* kCannotReadFile = "Не удалось прочитать файл ";
inline constexpr const char* kCannotWriteFile = "Не удалось записать файл ";

}  // namespace qv::texts
