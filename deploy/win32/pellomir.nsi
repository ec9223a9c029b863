; The Windows installer, for the current user alone and without administrator rights: the program
; folder of the zip laid into %LOCALAPPDATA%\Programs\Pellomir, where the user can write, since the
; program keeps its working files and the CA database beside itself. A Start-menu entry, an entry
; under the user's installed programs, and /S for a silent install and uninstall.
;   makensis -INPUTCHARSET UTF8 -DVERSION=x.y.z -DPUBLISHER=... -DURL=... -DSOURCE=<program folder>
;            -DICON=<icon> -DOUTFILE=<installer> pellomir.nsi
; An upgrade replaces the program files and keeps the CA database, an edited openssl.cnf and whatever
; the jobs made; the uninstaller removes what the installer laid and leaves the rest, and says so.
!macro REQUIRE name
!ifndef ${name}
!error "pellomir.nsi needs -D${name}=..."
!endif
!macroend
!insertmacro REQUIRE VERSION
!insertmacro REQUIRE PUBLISHER
!insertmacro REQUIRE URL
!insertmacro REQUIRE SOURCE
!insertmacro REQUIRE ICON
!insertmacro REQUIRE OUTFILE

Unicode true
Target amd64-unicode
!include "FileFunc.nsh"
RequestExecutionLevel user
ManifestSupportedOS all
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pellomir"
; The copy of openssl.cnf last laid, kept beside it: an openssl.cnf that still equals it was not
; edited, and an upgrade replaces it.
!define LAID_CONFIGURATION ".openssl.cnf.laid"

Name "Pellomir"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Pellomir"
; An upgrade goes where the earlier version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
Icon "${ICON}"
UninstallIcon "${ICON}"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\TradChinese.nlf"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_TRADCHINESE} "ProductName" "Pellomir"
VIAddVersionKey /LANG=${LANG_TRADCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_TRADCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_TRADCHINESE} "FileDescription" "Pellomir 安裝程式"
VIAddVersionKey /LANG=${LANG_TRADCHINESE} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_TRADCHINESE} "LegalCopyright" "${PUBLISHER}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Whether two files hold the same bytes: push the first, push the second, call, pop 1 or 0. A file
; that cannot be read is no match.
!macro SAME_BYTES prefix
Function ${prefix}SameBytes
    Exch $R1
    Exch
    Exch $R0
    Push $R2
    Push $R3
    Push $R4
    Push $R5
    Push $R6
    StrCpy $R6 0
    ClearErrors
    FileOpen $R2 $R0 r
    IfErrors done
    FileOpen $R3 $R1 r
    IfErrors closeFirst
    loop:
        ClearErrors
        FileReadByte $R2 $R4
        IfErrors firstEnded
        FileReadByte $R3 $R5
        IfErrors close
        StrCmp $R4 $R5 loop close
    firstEnded:
        ClearErrors
        FileReadByte $R3 $R5
        IfErrors 0 close
        StrCpy $R6 1
    close:
        FileClose $R3
    closeFirst:
        FileClose $R2
    done:
    StrCpy $R0 $R6
    Pop $R6
    Pop $R5
    Pop $R4
    Pop $R3
    Pop $R2
    Exch
    Pop $R1
    Exch $R0
FunctionEnd
!macroend
!insertmacro SAME_BYTES ""
!insertmacro SAME_BYTES "un."

; A running program holds its files: nothing is changed until it is closed.
!macro REFUSE_WHILE_RUNNING
    IfFileExists "$INSTDIR\pellomir.exe" 0 +6
    ClearErrors
    Delete "$INSTDIR\pellomir.exe"
    IfErrors 0 +3
    MessageBox MB_OK|MB_ICONEXCLAMATION "Pellomir 正在執行中, 請先關閉它再試一次。" /SD IDOK
    Abort
!macroend

; openssl.cnf is replaced when it is missing, unchanged since it was laid, or the same as the new one;
; otherwise the user edited it, and it stays. The new one is the laid copy from now on.
Function LayConfiguration
    File "/oname=$INSTDIR\.openssl.cnf.new" "${SOURCE}/openssl.cnf"
    IfFileExists "$INSTDIR\openssl.cnf" 0 lay
    Push "$INSTDIR\openssl.cnf"
    Push "$INSTDIR\${LAID_CONFIGURATION}"
    Call SameBytes
    Pop $0
    StrCmp $0 1 lay
    Push "$INSTDIR\openssl.cnf"
    Push "$INSTDIR\.openssl.cnf.new"
    Call SameBytes
    Pop $0
    StrCmp $0 1 lay
    DetailPrint "保留您修改過的 openssl.cnf; 新版的設定檔存為 ${LAID_CONFIGURATION}。"
    Goto record
    lay:
    Delete "$INSTDIR\openssl.cnf"
    CopyFiles /SILENT "$INSTDIR\.openssl.cnf.new" "$INSTDIR\openssl.cnf"
    record:
    SetFileAttributes "$INSTDIR\${LAID_CONFIGURATION}" NORMAL
    Delete "$INSTDIR\${LAID_CONFIGURATION}"
    Rename "$INSTDIR\.openssl.cnf.new" "$INSTDIR\${LAID_CONFIGURATION}"
    SetFileAttributes "$INSTDIR\${LAID_CONFIGURATION}" HIDDEN
FunctionEnd

Section
    SetShellVarContext current
    !insertmacro REFUSE_WHILE_RUNNING
    SetOutPath "$INSTDIR"
    SetOverwrite on
    File "${SOURCE}/pellomir.exe"
    File "${SOURCE}/openssl.exe"
    File "${SOURCE}/讀我.txt"
    ; The CA database belongs to the user once it exists.
    SetOverwrite off
    File "${SOURCE}/ca.db.index"
    File "${SOURCE}/ca.db.serial"
    SetOverwrite on
    Call LayConfiguration
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortCut "$SMPROGRAMS\Pellomir.lnk" "$INSTDIR\pellomir.exe" "" "$INSTDIR\pellomir.exe" 0 SW_SHOWNORMAL \
        "" "Pellomir SSL 憑證產生工具"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Pellomir"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${URL}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pellomir.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; The size the installed programs list shows, in KiB: the program folder as it now is.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The CA database goes only as the installer laid it, before any job: an empty index and the first
; serial, with no backup beside them.
Function un.RemoveUnusedDatabase
    IfFileExists "$INSTDIR\ca.db.index.old" keep
    IfFileExists "$INSTDIR\ca.db.serial.old" keep
    ClearErrors
    FileOpen $0 "$INSTDIR\ca.db.index" r
    IfErrors keep
    FileSeek $0 0 END $1
    FileClose $0
    StrCmp $1 0 0 keep
    ClearErrors
    FileOpen $0 "$INSTDIR\ca.db.serial" r
    IfErrors keep
    FileRead $0 $1
    FileRead $0 $2
    FileClose $0
    StrCmp "$1$2" "01$\n" 0 keep
    Delete "$INSTDIR\ca.db.index"
    Delete "$INSTDIR\ca.db.serial"
    keep:
FunctionEnd

Section "Uninstall"
    SetShellVarContext current
    !insertmacro REFUSE_WHILE_RUNNING
    Delete "$INSTDIR\openssl.exe"
    Delete "$INSTDIR\讀我.txt"
    Delete "$INSTDIR\.pellomir.lock"
    ; An edited openssl.cnf is the user's.
    Push "$INSTDIR\openssl.cnf"
    Push "$INSTDIR\${LAID_CONFIGURATION}"
    Call un.SameBytes
    Pop $0
    StrCmp $0 1 0 +2
    Delete "$INSTDIR\openssl.cnf"
    SetFileAttributes "$INSTDIR\${LAID_CONFIGURATION}" NORMAL
    Delete "$INSTDIR\${LAID_CONFIGURATION}"
    Call un.RemoveUnusedDatabase
    Delete "$INSTDIR\uninstall.exe"
    Delete "$SMPROGRAMS\Pellomir.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; Only when nothing of the jobs' is left in it.
    RMDir "$INSTDIR"
    IfFileExists "$INSTDIR\*.*" 0 +3
    DetailPrint "工作產生的檔案保留在 $INSTDIR"
    MessageBox MB_OK|MB_ICONINFORMATION "已移除 Pellomir 的程式檔。工作產生的檔案 (CA 資料庫、您修改過的 openssl.cnf、kept- 資料夾等) 都保留在:$\r$\n$INSTDIR" /SD IDOK
SectionEnd
