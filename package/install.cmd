@echo off
rem Registers LxReverb.dll for 32-bit programs (x86\) and, on 64-bit
rem Windows, for 64-bit programs (x64\), each with the regsvr32 of its own
rem architecture, from the folder this script is in. uninstall.cmd calls
rem it with /uninstall. Options: /nopause (no key press at the end).
rem Exit code 0 when every step succeeded, 1 when one failed, 2 for a bad
rem option.
rem
rem Every program is named by its full path under %SystemRoot%, so that
rem nothing in the current folder can stand in for it.
setlocal EnableExtensions DisableDelayedExpansion

set "LX_ACTION=install"
set "LX_PAUSE=1"
set "LX_ELEVATED="
:next_option
if "%~1"=="" goto options_done
if /i "%~1"=="/uninstall" (set "LX_ACTION=uninstall" & shift & goto next_option)
if /i "%~1"=="/nopause" (set "LX_PAUSE=" & shift & goto next_option)
if /i "%~1"=="/elevated" (set "LX_ELEVATED=1" & shift & goto next_option)
echo Unknown option "%~1". Options: /nopause
exit /b 2
:options_done

set "LX_HERE=%~dp0"
set "LX_SYS=%SystemRoot%\System32"
set "LX_REG=%LX_SYS%\reg.exe"
rem The classes registration must leave (or remove): the filter, the DMO and
rem the Media Foundation transform.
set "LX_CLASSES={DA738B17-C3C5-41D0-BCF3-6DED3EE3C945} {8B825C9E-0C71-4296-844D-EB6C91813268} {D1DC2E20-0DCF-4563-A747-96CCA0ACF4BA}"
if "%LX_ACTION%"=="install" (set "LX_DOING=Registering") else (set "LX_DOING=Removing")

rem Which regsvr32 is which: a 32-bit prompt on 64-bit Windows sees the
rem 32-bit tools in System32 and reaches the 64-bit ones through Sysnative.
set "LX_REGSVR64="
set "LX_VIEW32="
set "LX_VIEW64="
if defined PROCESSOR_ARCHITEW6432 goto wow64_prompt
if /i "%PROCESSOR_ARCHITECTURE%"=="x86" goto windows32
set "LX_REGSVR32=%SystemRoot%\SysWOW64\regsvr32.exe"
set "LX_REGSVR64=%LX_SYS%\regsvr32.exe"
goto windows64
:wow64_prompt
set "LX_REGSVR32=%LX_SYS%\regsvr32.exe"
set "LX_REGSVR64=%SystemRoot%\Sysnative\regsvr32.exe"
:windows64
set "LX_VIEW32=/reg:32"
set "LX_VIEW64=/reg:64"
:windows32

rem Registration writes under HKEY_LOCAL_MACHINE\SOFTWARE\Classes; when this
rem prompt may not, ask for administrator rights and run again.
"%LX_REG%" add "HKLM\SOFTWARE\Classes\LxReverb.InstallCheck" /f >nul 2>&1
if errorlevel 1 goto elevate
"%LX_REG%" delete "HKLM\SOFTWARE\Classes\LxReverb.InstallCheck" /f >nul 2>&1
if errorlevel 1 echo Note: the test key HKLM\SOFTWARE\Classes\LxReverb.InstallCheck could not be removed.

echo %LX_DOING% Lx Vantre Reverb (LxReverb.dll) in "%LX_HERE%"
set "LX_FAILED=0"
call :one 32 x86 "%LX_REGSVR32%" "%LX_VIEW32%"
call :one 64 x64 "%LX_REGSVR64%" "%LX_VIEW64%"
echo.
if "%LX_FAILED%"=="0" (
    echo Done: LxReverb was %LX_ACTION%ed.
) else (
    echo Not done: a step failed, see above.
)
if defined LX_PAUSE pause
if "%LX_FAILED%"=="0" exit /b 0
exit /b 1

rem :one BITS FOLDER REGSVR32 VIEW - registers or removes FOLDER\LxReverb.dll
rem and checks that the class keys are there (or gone) in its registry view.
:one
set "LX_DLL=%LX_HERE%%~2\LxReverb.dll"
if "%~3"=="" (
    echo   %~1-bit: skipped, this is 32-bit Windows.
    goto :eof
)
if not exist "%LX_DLL%" (
    echo   %~1-bit: FAILED, the file "%LX_DLL%" is missing.
    set "LX_FAILED=1"
    goto :eof
)
if not exist "%~3" (
    echo   %~1-bit: FAILED, "%~3" is missing.
    set "LX_FAILED=1"
    goto :eof
)
rem Nothing of ours in this view: nothing to remove.
if "%LX_ACTION%"=="uninstall" (
    call :registered %4
    if not defined LX_ANY (
        echo   %~1-bit: not registered
        goto :eof
    )
)
if "%LX_ACTION%"=="install" (
    "%~3" /s "%LX_DLL%"
) else (
    "%~3" /s /u "%LX_DLL%"
)
set "LX_CODE=%errorlevel%"
if not "%LX_CODE%"=="0" goto regsvr32_failed
call :registered %4
if "%LX_ACTION%"=="install" if not defined LX_ALL goto not_in_registry
if "%LX_ACTION%"=="uninstall" if defined LX_ANY goto still_in_registry
if "%LX_ACTION%"=="install" (
    echo   %~1-bit: registered "%LX_DLL%"
) else (
    echo   %~1-bit: removed "%LX_DLL%"
)
goto :eof

rem :registered VIEW - LX_ALL when every class key of ours is in the
rem registry view, LX_ANY when one is.
:registered
set "LX_ALL=1"
set "LX_ANY="
for %%C in (%LX_CLASSES%) do (
    "%LX_REG%" query "HKCR\CLSID\%%C\InprocServer32" /ve %~1 >nul 2>&1
    if errorlevel 1 (set "LX_ALL=") else (set "LX_ANY=1")
)
goto :eof

:regsvr32_failed
set "LX_FAILED=1"
set "LX_WHY=unknown exit code"
if "%LX_CODE%"=="3" set "LX_WHY=the DLL could not be loaded"
if "%LX_CODE%"=="4" set "LX_WHY=the DLL has no registration entry point"
if "%LX_CODE%"=="5" set "LX_WHY=the DLL's registration reported an error"
echo   %~1-bit: FAILED, regsvr32 exit code %LX_CODE%: %LX_WHY%
echo          "%LX_DLL%"
goto :eof

:not_in_registry
set "LX_FAILED=1"
echo   %~1-bit: FAILED, regsvr32 reported success but not every class (filter, DMO, transform) is registered.
goto :eof

:still_in_registry
set "LX_FAILED=1"
echo   %~1-bit: FAILED, regsvr32 reported success but a class (filter, DMO or transform) is still registered.
goto :eof

:elevate
if defined LX_ELEVATED (
    echo FAILED: even with administrator rights the registry cannot be written. Nothing was changed.
    goto stop
)
set "LX_PS=%LX_SYS%\WindowsPowerShell\v1.0\powershell.exe"
if not exist "%LX_PS%" (
    echo FAILED: administrator rights are needed, and PowerShell, which asks for them, is missing.
    echo Run this script from a command prompt opened with "Run as administrator". Nothing was changed.
    goto stop
)
echo Administrator rights are needed to %LX_ACTION% for all programs; Windows will ask for them.
echo The %LX_ACTION% continues in a new window.
set "LX_SELF=%~f0"
set "LX_ARGS='/elevated'"
if "%LX_ACTION%"=="uninstall" set "LX_ARGS=%LX_ARGS%,'/uninstall'"
if not defined LX_PAUSE set "LX_ARGS=%LX_ARGS%,'/nopause'"
"%LX_PS%" -NoProfile -NonInteractive -Command "try { $p = Start-Process -FilePath $env:LX_SELF -ArgumentList %LX_ARGS% -Verb RunAs -Wait -PassThru; exit $p.ExitCode } catch { exit 1223 }"
set "LX_CODE=%errorlevel%"
if "%LX_CODE%"=="0" exit /b 0
if "%LX_CODE%"=="1223" (
    echo FAILED: administrator rights were not granted. Nothing was changed.
) else (
    echo FAILED: the %LX_ACTION% with administrator rights ended with exit code %LX_CODE%; its window said why.
)
:stop
if defined LX_PAUSE pause
exit /b 1
