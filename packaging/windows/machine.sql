-- Added by Msi.cmake to the per-machine MSI that wixl built, one statement a line (wixl authors
-- none of these). "--" starts a comment line.
--
-- No per-machine installation beside the per-user one of the account that installs it: the
-- install fails with this message (an "error" custom action; its action text puts the message
-- into the log under Wine too, which logs neither a launch condition's nor an error's message).
INSERT INTO `CustomAction` (`Action`, `Type`, `Target`) VALUES ('RefuseBesidePerUser', 19, 'REELTALLY is installed for this user by the per-user installer. Uninstall it before installing REELTALLY for every user of this computer.')
CREATE TABLE `ActionText` (`Action` CHAR(72) NOT NULL, `Description` CHAR(0) LOCALIZABLE, `Template` CHAR(0) LOCALIZABLE PRIMARY KEY `Action`)
INSERT INTO `ActionText` (`Action`, `Description`) VALUES ('RefuseBesidePerUser', 'REELTALLY is installed for this user by the per-user installer. Uninstall it before installing REELTALLY for every user of this computer.')
INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('RefuseBesidePerUser', 'NOT Installed AND PERUSERINSTALLATION', 60)
-- The shared settings folder stays when the product goes (64-bit and permanent).
UPDATE `Component` SET `Attributes` = 272 WHERE `Component` = 'SettingsFolder'
-- Its permissions: SYSTEM and Administrators everything; the station's users (SETTINGSGROUP,
-- BUILTIN\Users by default) list, read and traverse it, create files, and read, write and delete
-- files, but neither make folders in it (no junction can be planted there), nor change a
-- permission or an owner. The mask: FILE_READ_DATA 0x1, FILE_WRITE_DATA 0x2, FILE_READ_EA 0x8,
-- FILE_WRITE_EA 0x10, FILE_EXECUTE 0x20, FILE_READ_ATTRIBUTES 0x80, FILE_WRITE_ATTRIBUTES 0x100,
-- DELETE 0x10000, READ_CONTROL 0x20000, SYNCHRONIZE 0x100000: 0x1301BB. GENERIC_ALL is 0x10000000.
CREATE TABLE `LockPermissions` (`LockObject` CHAR(72) NOT NULL, `Table` CHAR(32) NOT NULL, `Domain` CHAR(255), `User` CHAR(255) NOT NULL, `Permission` LONG PRIMARY KEY `LockObject`, `Table`, `Domain`, `User`)
INSERT INTO `LockPermissions` (`LockObject`, `Table`, `User`, `Permission`) VALUES ('SETTINGSDIR', 'CreateFolder', 'SYSTEM', 268435456)
INSERT INTO `LockPermissions` (`LockObject`, `Table`, `User`, `Permission`) VALUES ('SETTINGSDIR', 'CreateFolder', 'Administrators', 268435456)
INSERT INTO `LockPermissions` (`LockObject`, `Table`, `User`, `Permission`) VALUES ('SETTINGSDIR', 'CreateFolder', '[SETTINGSGROUP]', 1245627)
INSERT INTO `Property` (`Property`, `Value`) VALUES ('SETTINGSGROUP', 'Users')
-- The presets: COMPORTNO and AUTOCONNECT, named after the settings file's keys, go into the
-- shared settings file as its values, each only when given and only when the file has no value
-- of that key yet (action 1, "create line": an operator's saved setting stays). Their components
-- stay when the product goes, so neither an upgrade nor an uninstall removes a line.
UPDATE `Component` SET `Attributes` = 272, `Condition` = 'COMPORTNO' WHERE `Component` = 'PresetPort'
UPDATE `Component` SET `Attributes` = 272, `Condition` = 'AUTOCONNECT' WHERE `Component` = 'PresetAutoConnect'
CREATE TABLE `IniFile` (`IniFile` CHAR(72) NOT NULL, `FileName` CHAR(255) NOT NULL LOCALIZABLE, `DirProperty` CHAR(72), `Section` CHAR(96) NOT NULL LOCALIZABLE, `Key` CHAR(128) NOT NULL LOCALIZABLE, `Value` CHAR(255) NOT NULL LOCALIZABLE, `Action` SHORT NOT NULL, `Component_` CHAR(72) NOT NULL PRIMARY KEY `IniFile`)
INSERT INTO `IniFile` (`IniFile`, `FileName`, `DirProperty`, `Section`, `Key`, `Value`, `Action`, `Component_`) VALUES ('PresetPort', 'reeltally.ini', 'SETTINGSDIR', 'Communication', 'COMPortNo', '[COMPORTNO]', 1, 'PresetPort')
INSERT INTO `IniFile` (`IniFile`, `FileName`, `DirProperty`, `Section`, `Key`, `Value`, `Action`, `Component_`) VALUES ('PresetAutoConnect', 'reeltally.ini', 'SETTINGSDIR', 'Communication', 'AutoConnect', '[AUTOCONNECT]', 1, 'PresetAutoConnect')
INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteIniValues', 5100)
-- The properties an administrator gives on the command line reach the installation's elevated
-- part.
UPDATE `Property` SET `Value` = 'WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;COMPORTNO;AUTOCONNECT;SETTINGSGROUP' WHERE `Property` = 'SecureCustomProperties'
-- The settings folder's guard, run before the folders are made (CreateFolders is 3700), and the
-- folder it checks handed to the script.
INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('CheckSettingsFolderEarly', 'NOT REMOVE', 3670)
INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('SetCheckSettingsFolder', 'NOT REMOVE', 3680)
INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('CheckSettingsFolder', 'NOT REMOVE', 3690)
-- The settings file's guard, run before presets are written into it (WriteIniValues is 5100).
INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('CheckSettingsFileEarly', 'NOT REMOVE AND (COMPORTNO OR AUTOCONNECT)', 5070)
INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('SetCheckSettingsFile', 'NOT REMOVE AND (COMPORTNO OR AUTOCONNECT)', 5080)
INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('CheckSettingsFile', 'NOT REMOVE AND (COMPORTNO OR AUTOCONNECT)', 5090)
