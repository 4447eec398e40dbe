; The development catalogue's setup program for one application at one
; version, as NSIS makes them: silent with /S, its uninstall entry under
; the catalogue's name and version (so the store recognises what it
; installed and what is updated), and an uninstaller. catalogue_installers.py
; writes the values in; makensis -DOUT=... -DAPP=... builds it.
Unicode true
Target amd64-unicode
Name "@NAME@"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\@SLUG@"
RequestExecutionLevel admin
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\@SLUG@"

Section
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "/oname=@SLUG@.exe" "${APP}"
  WriteUninstaller "$INSTDIR\uninst.exe"
  WriteRegStr HKLM "${KEY}" "DisplayName" "@NAME@"
  WriteRegStr HKLM "${KEY}" "DisplayVersion" "@VERSION@"
  WriteRegStr HKLM "${KEY}" "Publisher" "@PUBLISHER@"
  WriteRegStr HKLM "${KEY}" "DisplayIcon" "$INSTDIR\@SLUG@.exe"
  WriteRegStr HKLM "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\uninst.exe"'
  WriteRegStr HKLM "${KEY}" "QuietUninstallString" '"$INSTDIR\uninst.exe" /S'
  WriteRegDWORD HKLM "${KEY}" "EstimatedSize" 2048
SectionEnd

Section "Uninstall"
  SetRegView 64
  Delete "$INSTDIR\@SLUG@.exe"
  Delete "$INSTDIR\uninst.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${KEY}"
SectionEnd
