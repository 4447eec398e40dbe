; A setup program as NSIS makes them: silent with /S, into the folder of an
; unquoted /D= (spaces and all), with its uninstall entry and an
; uninstaller that hands its work to a copy of itself in the temporary
; folder. makensis -DOUT=... -DAPP=... sample_setup.nsi
Unicode true
Target amd64-unicode
Name "Vemora Sample App"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\Vemora Sample Default"
RequestExecutionLevel admin
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VemoraSampleApp"

Section
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "/oname=sample.exe" "${APP}"
  WriteUninstaller "$INSTDIR\uninst.exe"
  WriteRegStr HKLM "${KEY}" "DisplayName" "Vemora Sample App"
  WriteRegStr HKLM "${KEY}" "DisplayVersion" "1.2.3"
  WriteRegStr HKLM "${KEY}" "Publisher" "Vemora Test Publisher"
  WriteRegStr HKLM "${KEY}" "DisplayIcon" "$INSTDIR\sample.exe"
  WriteRegStr HKLM "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KEY}" "InstallDate" "20240131"
  WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\uninst.exe"'
  WriteRegStr HKLM "${KEY}" "QuietUninstallString" '"$INSTDIR\uninst.exe" /S'
  WriteRegDWORD HKLM "${KEY}" "EstimatedSize" 2048
SectionEnd

; Runs in the temporary copy; the sleep keeps it alive well after the
; uninstaller the store started has ended.
Section "Uninstall"
  SetRegView 64
  Sleep 1500
  Delete "$INSTDIR\sample.exe"
  Delete "$INSTDIR\uninst.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${KEY}"
SectionEnd
