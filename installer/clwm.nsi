; The setup program: clwm.dll into the plug-in folder the user picks, all else
; of ours (presets, texts, the uninstaller) inside that folder's clwm\, since
; other plug-ins share the folder. The uninstaller removes only what it put
; there and keeps the presets the user saved or changed.
;
; Built by scripts/make-installer.sh, which defines:
;   VERSION    the product version, e.g. 1.0.0
;   STAGE      the staged files: clwm.dll and clwm/
;   GENERATED  a folder holding staged-files.nsh and licence.txt, made from STAGE
;   OUTFILE    the setup program to write

Unicode true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include WinVer.nsh
!include FileFunc.nsh

!define PUBLISHER "the clwm developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\clwm"
; The installer's own key: the plug-in folder chosen last, offered next time.
; The plug-in itself reads no registry.
!define SETUP_KEY "Software\clwm\Setup"
!define SETUP_VALUE "PluginFolder"
!define DEFAULT_FOLDER "$PROGRAMFILES\clwm"
; The exit code when it refuses to run: NSIS's own for "aborted by the script".
!define EXIT_REFUSED 2

Name "clwm ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "${DEFAULT_FOLDER}"
InstallDirRegKey HKLM "${SETUP_KEY}" "${SETUP_VALUE}"
; Program Files and HKLM need it.
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
BrandingText "clwm ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey ProductName "clwm"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey FileDescription "clwm ${VERSION} setup"
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey LegalCopyright "Copyright 2026 ${PUBLISHER}"
VIAddVersionKey OriginalFilename "clwm-${VERSION}-setup.exe"

!include "${GENERATED}/staged-files.nsh"

; The licences grant rights and ask for no agreement: Next, not "I Agree".
!define MUI_PAGE_HEADER_TEXT "Licences"
!define MUI_PAGE_HEADER_SUBTEXT "clwm and what is built into it are free software under these licences."
!define MUI_LICENSEPAGE_TEXT_TOP "clwm's licence, then the licences of what is built into it. The corresponding \
  source, clwm-${VERSION}-src.zip, is offered from the same place as this setup program."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Click Next to continue."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${GENERATED}/licence.txt"
!define MUI_DIRECTORYPAGE_TEXT_TOP "Choose the folder your host loads its effect plug-ins from. clwm.dll goes into it, \
  and everything else (presets, texts, the uninstaller) into a folder clwm inside it, so that the other \
  plug-ins' files stay apart."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Plug-in folder"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The DLL's threads runtime needs Vista; on older Windows it would not load.
Function .onInit
  ${IfNot} ${AtLeastWinVista}
    MessageBox MB_OK|MB_ICONSTOP "clwm needs Windows Vista or later. Nothing was installed." /SD IDOK
    SetErrorLevel ${EXIT_REFUSED}
    Abort
  ${EndIf}
FunctionEnd

; Whether two folders are one, on the stack (first, then second) -> 1 or 0:
; the same text, or both full paths obtained and equal. A folder that is gone
; has no full short path, and two failures are no match; so the comparison
; is made while the folders are still there, before anything is deleted.
!macro defineIsSameFolder PREFIX
Function ${PREFIX}isSameFolder
  Exch $0  ; second
  Exch
  Exch $1  ; first
  Push $2
  Push $3
  StrCpy $2 0
  ${If} $0 == ""
  ${OrIf} $1 == ""
    StrCpy $2 0
  ${ElseIf} $0 == $1
    StrCpy $2 1
  ${Else}
    ClearErrors
    GetFullPathName /SHORT $3 "$1"
    GetFullPathName /SHORT $1 "$0"
    ${IfNot} ${Errors}
    ${AndIf} $3 != ""
    ${AndIf} $3 == $1
      StrCpy $2 1
    ${EndIf}
  ${EndIf}
  StrCpy $0 $2
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro defineIsSameFolder ""
!insertmacro defineIsSameFolder "un."

; An install in another folder, the one the Add/Remove entry names, is removed
; by its own uninstaller first, as one in this folder is below, so that no copy
; is left without an entry; one that cannot be removed is refused.
Function removeInstallElsewhere
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  Push $0
  Push $INSTDIR
  Call isSameFolder
  Pop $1
  ${If} $1 == 0
  ${AndIf} $0 != ""
  ${AndIf} ${FileExists} "$0\clwm\uninstall.exe"
    DetailPrint "Removing the clwm installed in $0"
    ExecWait '"$0\clwm\uninstall.exe" /S _?=$0'
    ${If} ${FileExists} "$0\clwm.dll"
      MessageBox MB_OK|MB_ICONSTOP "The clwm installed in $0 could not be removed. Uninstall it, then run this \
        setup again. Nothing was installed." /SD IDOK
      SetErrorLevel ${EXIT_REFUSED}
      Quit
    ${EndIf}
    ; Run in place, the uninstaller could not delete itself.
    Delete "$0\clwm\uninstall.exe"
    RMDir "$0\clwm"
    ${If} $0 == "${DEFAULT_FOLDER}"
      RMDir "$0"
    ${EndIf}
  ${EndIf}
FunctionEnd

; An install already in the folder is removed by its own uninstaller first: it
; knows its factory presets' bytes, so it leaves the ones the user changed and
; removes the rest, which this version's then replace.
Function removeOlderInstall
  ${If} ${FileExists} "$INSTDIR\clwm\uninstall.exe"
    DetailPrint "Removing the clwm already installed in $INSTDIR"
    ; _?= runs it in place and returns when it is done.
    ExecWait '"$INSTDIR\clwm\uninstall.exe" /S _?=$INSTDIR'
  ${EndIf}
FunctionEnd

Section "clwm" secPlugin
  SectionIn RO
  Call removeInstallElsewhere
  Call removeOlderInstall
  !insertmacro installStagedFiles
  WriteUninstaller "$INSTDIR\clwm\uninstall.exe"
  Call writeRegistry
SectionEnd

Function writeRegistry
  WriteRegStr HKLM "${SETUP_KEY}" "${SETUP_VALUE}" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "clwm"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\clwm\uninstall.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\clwm\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\clwm\uninstall.exe" /S'
  SectionGetSize ${secPlugin} $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
FunctionEnd

; The uninstaller lives in PLUGINS\clwm\. Run in place as "uninstall.exe
; _?=PLUGINS" its $INSTDIR is the plug-in folder; started any other way, NSIS
; copies it away and runs the copy with _?= its own folder, PLUGINS\clwm.
Function un.onInit
  ${IfNot} ${FileExists} "$INSTDIR\clwm\uninstall.exe"
    ${GetParent} "$INSTDIR" $INSTDIR
  ${EndIf}
  ${IfNot} ${FileExists} "$INSTDIR\clwm\uninstall.exe"
    MessageBox MB_OK|MB_ICONSTOP "No clwm installation found in $INSTDIR." /SD IDOK
    SetErrorLevel ${EXIT_REFUSED}
    Abort
  ${EndIf}
FunctionEnd

; Deletes the preset file on the stack (path, then the bytes it was installed
; with in hex) only if it still holds exactly those bytes: presets are all the
; same size, so only their bytes tell a changed one.
Function un.removeIfUnchanged
  Exch $0  ; path
  Exch
  Exch $1  ; expected bytes, two hex digits each
  Push $2
  Push $3
  Push $4
  Push $5
  ClearErrors
  FileOpen $2 "$0" r
  ${IfNot} ${Errors}
    StrCpy $3 0
    ${Do}
      ClearErrors
      FileReadByte $2 $4
      ${If} ${Errors}
        StrLen $5 $1
        ${IfThen} $3 != $5 ${|} StrCpy $3 -1 ${|}
        ${Break}
      ${EndIf}
      StrCpy $5 $1 2 $3
      IntFmt $4 "%02x" $4
      ${If} $4 != $5
        StrCpy $3 -1
        ${Break}
      ${EndIf}
      IntOp $3 $3 + 2
    ${Loop}
    FileClose $2
    ${If} $3 == -1
      DetailPrint "Kept $0: it was changed after it was installed"
    ${Else}
      Delete "$0"
    ${EndIf}
  ${EndIf}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

!macro removeIfUnchanged NAME BYTES
  Push "${BYTES}"
  Push "$INSTDIR\clwm\${NAME}"
  Call un.removeIfUnchanged
!macroend

; The entry and the remembered folder are removed only when they name this
; folder: an install elsewhere keeps them. Judged before anything is deleted.
Var ownsRemembered
Var ownsEntry
Function un.judgeRegistry
  ReadRegStr $0 HKLM "${SETUP_KEY}" "${SETUP_VALUE}"
  Push $0
  Push $INSTDIR
  Call un.isSameFolder
  Pop $ownsRemembered
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  Push $0
  Push $INSTDIR
  Call un.isSameFolder
  Pop $ownsEntry
FunctionEnd

; The Add/Remove entry goes last, so that it stays listed until the rest is done.
Function un.removeRegistry
  ${If} $ownsRemembered == 1
    DeleteRegValue HKLM "${SETUP_KEY}" "${SETUP_VALUE}"
    DeleteRegKey /ifempty HKLM "${SETUP_KEY}"
    DeleteRegKey /ifempty HKLM "Software\clwm"
  ${EndIf}
  ${If} $ownsEntry == 1
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${EndIf}
FunctionEnd

; File by file, never recursive: the folders hold what other plug-ins and the
; user put there.
Section "Uninstall"
  Call un.judgeRegistry
  !insertmacro removeStagedFiles
  Delete "$INSTDIR\clwm\uninstall.exe"
  RMDir "$INSTDIR\clwm"
  ; Only the default folder is ours by name; it goes once it is empty.
  ${If} $INSTDIR == "${DEFAULT_FOLDER}"
    RMDir "$INSTDIR"
  ${EndIf}
  Call un.removeRegistry
SectionEnd
