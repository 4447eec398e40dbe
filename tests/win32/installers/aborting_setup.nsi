; A setup program that gives up before installing anything: under /S an
; Abort in .onInit ends it with exit code 2. makensis -DOUT=... aborting_setup.nsi
Unicode true
Target amd64-unicode
Name "Vemora Aborting Setup"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\Vemora Aborting Setup"
RequestExecutionLevel admin

Function .onInit
  Abort
FunctionEnd

Section
SectionEnd
