-- Added by Msi.cmake to the per-user MSI that wixl built, one statement a line (wixl authors none
-- of these). "--" starts a comment line.
--
-- No per-user installation beside the per-machine one: the install fails with this message (an
-- "error" custom action; its action text puts the message into the log under Wine too, which
-- logs neither a launch condition's nor an error's message).
INSERT INTO `CustomAction` (`Action`, `Type`, `Target`) VALUES ('RefuseBesidePerMachine', 19, 'REELTALLY is installed for every user of this computer by the per-machine installer. Ask your administrator to update or remove it.')
CREATE TABLE `ActionText` (`Action` CHAR(72) NOT NULL, `Description` CHAR(0) LOCALIZABLE, `Template` CHAR(0) LOCALIZABLE PRIMARY KEY `Action`)
INSERT INTO `ActionText` (`Action`, `Description`) VALUES ('RefuseBesidePerMachine', 'REELTALLY is installed for every user of this computer by the per-machine installer. Ask your administrator to update or remove it.')
INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('RefuseBesidePerMachine', 'NOT Installed AND PERMACHINEINSTALLATION', 60)
