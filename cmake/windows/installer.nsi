; The Windows installer of Orlanix, built by `make windows-installer` with
; makensis from the programs of the Windows build:
;   makensis -DBIN_DIR=<built programs> -DOUT_FILE=<installer> installer.nsi
; It installs the launcher (Brenlow.exe and dravel.dll) with the sample
; installation under Program Files, writes the machine key the launcher reads,
; adds a Start-menu shortcut that starts Orlanix through the launcher, and an
; uninstaller that takes all of it away again. /S installs (and uninstalls)
; silently.
Unicode true
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!ifndef BIN_DIR
  !error "Give the folder of the built programs: -DBIN_DIR=..."
!endif
!ifndef OUT_FILE
  !define OUT_FILE "Orlanix-Setup.exe"
!endif
!ifndef VERSION
  !define VERSION 1
!endif
!define PRODUCT_KEY "Software\Velmora\Orlanix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orlanix"

Name "Orlanix"
OutFile "${OUT_FILE}"
; The 32-bit Program Files: the programs are 32-bit.
InstallDir "$PROGRAMFILES32\Orlanix"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Orlanix"
  ; The launcher is a 32-bit program and reads the 32-bit view of the
  ; machine's registry.
  SetRegView 32
  SetShellVarContext all

  SetOutPath "$INSTDIR"
  File "${BIN_DIR}\Brenlow.exe"
  File "${BIN_DIR}\dravel.dll"
  File "${BIN_DIR}\Orlanix.exe"
  SetOutPath "$INSTDIR\user"
  File "${BIN_DIR}\InstallUser.exe"
  SetOutPath "$INSTDIR\updates"
  File "${BIN_DIR}\Update.exe"

  WriteRegStr HKLM "${PRODUCT_KEY}" "InstallDir_0" "$INSTDIR"
  WriteRegDWORD HKLM "${PRODUCT_KEY}" "Version" ${VERSION}

  ; Orlanix is started through the launcher, which checks for updates
  ; quietly first; the working directory is the installation's.
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\Orlanix.lnk" "$INSTDIR\Brenlow.exe" "-q" "$INSTDIR\Orlanix.exe" 0

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Orlanix"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Velmora"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 32
  SetShellVarContext all

  ; The installation's keys: the machine key with its update settings.
  DeleteRegKey HKLM "${PRODUCT_KEY}"
  DeleteRegKey /ifempty HKLM "Software\Velmora"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  Delete "$SMPROGRAMS\Orlanix.lnk"
  Delete "$INSTDIR\user\InstallUser.exe"
  RMDir "$INSTDIR\user"
  Delete "$INSTDIR\updates\Update.exe"
  RMDir "$INSTDIR\updates"
  Delete "$INSTDIR\Orlanix.exe"
  Delete "$INSTDIR\dravel.dll"
  Delete "$INSTDIR\Brenlow.exe"
  Delete "$INSTDIR\Uninstall.exe"
  ; Last, and only when empty: anything the user put there stays.
  RMDir "$INSTDIR"
SectionEnd
