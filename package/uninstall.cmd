@echo off
rem Removes what install.cmd registered, for both architectures; the files
rem stay. Same option and exit codes as install.cmd: /nopause.
call "%~dp0install.cmd" /uninstall %*
exit /b %errorlevel%
