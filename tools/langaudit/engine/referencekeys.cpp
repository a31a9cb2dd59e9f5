// The message keys the shell looks up in its language file, in the order the
// shell declares them. The standard edition expects kStandardKeys; the partner
// edition expects the same keys with four runs of its own inserted.
#include "referencekeys.h"

#include <iterator>

namespace {

// Builds the two ordered key lists from static tables of string literals, as a fresh QStringList
// on every call. Both builders walk this one array from front to back, so the standard keys keep
// the same relative order in both results. The partner builder also consults kPartnerRuns after
// each key and splices in the run whose anchor equals that key. An edit to this array therefore
// changes both lists at once, while an edit to a run changes only the partner list. The tables are
// constant, so the two functions share no changing state and can be called in any order.
const char* const kStandardKeys[] = {
    "Author", "Target", "TextFontFolderName", "DateTimeFormat", "CD_CheckDisk_Start", "CD_CheckDisk_End",
    "CD_FatalError_Title", "CD_FatalError_DuplicatedArea0", "CD_FatalError_DuplicatedArea1",
    "CD_FatalError_BrokenEntry0", "CD_FatalError_BrokenEntry1", "CD_FatalError_IlligalClusterLink0",
    "CD_FatalError_IlligalClusterLink1", "CD_FatalError_BrokenDirectoryLink0",
    "CD_FatalError_BrokenDirectoryLink1", "CD_FatalError_BrokenUnicode0", "CD_FatalError_BrokenUnicode1",
    "CD_FatalError_FileSizeError0", "CD_FatalError_FileSizeError1", "CD_FatalError_UnknownError",
    "CD_FatalError_RecoveryMsg0", "CD_FatalError_RecoveryMsg1", "CD_FatalError_RecoveryMsg2",
    "CD_FatalError_StopApplication", "CD_NotSupportDiskSize_Title", "CD_NotSupportDiskSize_Msg0",
    "CD_NotSupportDiskSize_Msg1", "CD_NotSupportDiskSize_Msg2", "CD_NotSupportDiskSize_RecoveryMsg0",
    "CD_NotSupportDiskSize_RecoveryMsg1", "CD_NotSupportDiskSize_RecoveryMsg2",
    "CD_NotSupportDiskSize_RecoveryMsg3", "CD_CheckDuplicateCluster_Title", "CD_CheckFATType_Title",
    "CD_FATType_UnknownFATType", "CD_WriteTest_Title", "CD_WriteError_Title", "CD_WriteError_Msg0",
    "CD_WriteError_Msg1", "CD_WriteError_Msg2", "CD_WriteError_Msg3", "CD_WriteError_Msg4",
    "CD_WriteError_Msg5", "CD_WriteError_Msg6", "CD_WriteError_Msg7", "ERRMSG0_MemoryOverflow_CanRecovery",
    "ERRMSG1_MemoryOverflow_CanRecovery", "ERRMSG2_MemoryOverflow_CanRecovery",
    "ERRMSG0_NotSupportFileFormat", "ERRMSG1_NotSupportFileFormat", "ERRMSG2_NotSupportFileFormat",
    "ERRMSG0_ProgressiveJpeg", "ERRMSG1_ProgressiveJpeg", "ERRMSG2_ProgressiveJpeg", "ERRMSG0_Text0byte",
    "ERRMSG1_Text0byte", "ERRMSG2_Text0byte", "ERRMSG0_OverflowLargeImage", "ERRMSG1_OverflowLargeImage",
    "ERRMSG2_OverflowLargeImage", "ERRMSG0_NotFoundMusicFile", "ERRMSG1_NotFoundMusicFile",
    "ERRMSG2_NotFoundMusicFile", "ERRMSG0_UnknownError", "ERRMSG1_UnknownError", "ERRMSG2_UnknownError",
    "Setup_Help1", "Setup_Help2", "Setup_Help3", "Setup_Help4", "Setup_Help5", "Setup_Help6", "Setup_Help7",
    "Setup_Help8", "Setup_Help9", "Setup_Help10", "Setup_Help11", "Setup_BootCheckDisk", "Setup_ClickSound",
    "Setup_FileListMode", "Setup_FileListMode_Single", "Setup_FileListMode_Double", "Setup_SkipSetup",
    "Setup_OKBtn", "Launch_FileInfo", "Launch_FileInfo_Relational", "Launch_Size", "Launch_Create",
    "Launch_Update", "Launch_NotFoundRelationalFile", "FL_Help0", "FL_Help1", "FL_Help2", "FL_Help3",
    "FL_Help4", "FL_Help5", "FL_Help6", "FL_Help7", "FL_Help8", "FL_Help9", "FL_Help10", "FL_Help11",
    "FL_Popup_Pause_Play", "FL_Popup_Pause_Pause", "FL_Popup_PreviousFile", "FL_Popup_NextFile",
    "FL_Popup_Volume", "FL_Popup_BacklightLevel", "FL_Popup_PlayMode_Repeat", "FL_Popup_PlayMode_AllRep",
    "FL_Popup_PlayMode_Shuffle", "FL_Popup_Seek", "FL_Popup_NotFoundJotpadFolder",
    "FL_DeleteFileDialog_NotFoundDustBox_Title", "FL_DeleteFileDialog_NotFoundDustBox_Line0",
    "FL_DeleteFileDialog_NotFoundDustBox_Line1", "FL_DeleteFileDialog_NotFoundDustBox_Line2",
    "FL_DeleteFileDialog_DisabledDustBox_Title", "FL_DeleteFileDialog_DisabledDustBox_Line0",
    "FL_DeleteFileDialog_DisabledDustBox_Line1", "FL_DeleteFileDialog_DisabledDustBox_Line2",
    "FL_DeleteFileDialog_DisabledSystemFolder_Title", "FL_DeleteFileDialog_DisabledSystemFolder_Line0",
    "FL_DeleteFileDialog_DisabledSystemFolder_Line1", "FL_DeleteFileDialog_DisabledSystemFolder_Line2",
    "FL_DeleteFileDialog_DisabledMoveFolder_Title", "FL_DeleteFileDialog_DisabledMoveFolder_Line0",
    "FL_DeleteFileDialog_DisabledMoveFolder_Line1", "FL_DeleteFileDialog_DisabledMoveFolder_Line2",
    "FL_DeleteFileDialog_Question_Title", "FL_DeleteFileDialog_Question_Line0",
    "FL_DeleteFileDialog_Question_Line1", "FL_DeleteFileDialog_Question_Line2",
    "FL_DeleteFileDialog_Question_EasyDelete_Title", "FL_DeleteFileDialog_Question_EasyDelete_Line0",
    "FL_DeleteFileDialog_Question_EasyDelete_Line1", "FL_DeleteFileDialog_Question_EasyDelete_Line2",
    "FL_DeleteFileDialog_Success_Title", "FL_DeleteFileDialog_Success_Line0",
    "FL_DeleteFileDialog_Success_Line1", "FL_DeleteFileDialog_Success_Line2", "FL_HelpLeft_Count",
    "FL_HelpLeft_Line0", "FL_HelpLeft_Line1", "FL_HelpLeft_Line2", "FL_HelpLeft_Line3", "FL_HelpLeft_Line4",
    "FL_HelpLeft_Line5", "FL_HelpLeft_Line6", "FL_HelpLeft_Line7", "FL_HelpLeft_Line8", "FL_HelpLeft_Line9",
    "FL_HelpLeft_Line10", "FL_HelpLeft_Line11", "FL_HelpRight_Count", "FL_HelpRight_Line0",
    "FL_HelpRight_Line1", "FL_HelpRight_Line2", "FL_HelpRight_Line3", "FL_HelpRight_Line4",
    "FL_HelpRight_Line5", "FL_HelpRight_Line6", "FL_HelpRight_Line7", "FL_HelpRight_Line8",
    "FL_HelpRight_Line9", "FL_HelpRight_Line10", "SysMenu_MemoList", "SysMenu_MemoList_NotFound",
    "SysMenu_FileListMode", "SysMenu_Customize", "SysMenu_RestoreBG", "SysMenu_Firmware",
    "SysMenu_Firmware_NotFound", "SubMenu_Title", "SubMenu_AppLauncher", "SubMenu_AudioPlayer",
    "SubMenu_SystemMenu", "SubMenu_PowOffTimer_Set", "SubMenu_PowOffTimer_SetHelp",
    "SubMenu_PowOffTimer_LastTime", "SubMenu_BottomHelp", "CS_Help0", "CS_Help1", "CS_Help2", "CS_Help3",
    "CS_Help4", "CS_Help5", "CS_Help6", "CS_Help7", "CS_Help8", "CS_Help9", "CS_Help10", "CS_Help11",
    "CS_Title", "CS_PageTab_Title", "CS_PageTab_Global", "CS_PageTab_FileList", "CS_PageTab_ScreenSaver",
    "CS_PageTab_Music", "CS_Cancel", "CS_Ok", "CSG_SkipSetup", "CSG_BootCheckDisk", "CSG_ClickSound",
    "CSG_EnableFadeEffect", "CSG_AutoLastState", "CSG_LRKeyLockTitle", "CSG_LRKeyLockAlwayOff",
    "CSG_LRKeyLockRelationalPanel", "CSG_LRKeyLockAlwayOn", "CSG_EnableResumeFunction",
    "CSG_EnableScreenCapture", "CSG_SpeakerPowerOffWhenPanelClosed", "CSF_MoveFolderLocked",
    "CSF_HiddenFilenameExt", "CSF_HiddenNotSupportFileType", "CSF_HiddenNDSROMFile", "CSF_EnableFileInfo",
    "CSF_ShowOnlineHelp_LRButton", "CSF_BButtonToFolderUp", "CSF_EasyDeleteKey", "CSF_UseJpegExifThumbnail",
    "CSF_ShowCoverImage", "CSF_HideAttribute_Title", "CSF_HideAttribute_Archive", "CSF_HideAttribute_Hidden",
    "CSF_HideAttribute_System", "CSF_HideAttribute_ReadOnly", "CSS_EnabledScreenSaver", "CSS_Use24hFormat",
    "CSS_ScreenSaverTitle", "CSS_ScreenSaverNormal", "CSS_ScreenSaverDigital", "CSS_ScreenSaverExtend",
    "CSS_ScreenSaverBGTitle", "CSS_ScreenSaverBGSkinDefault", "CSS_ScreenSaverBGTopScreen",
    "CSS_ScreenSaverBGBottomScreen", "CSS_ScreenSaverTimeOutSecTitle", "CSS_ScreenSaverTimeOutSec5sec",
    "CSS_ScreenSaverTimeOutSec10sec", "CSS_ScreenSaverTimeOutSec30sec", "CSS_ScreenSaverTimeOutSec60sec",
    "CSS_ScreenSaverTimeOutSecOff", "CSS_ShowID3Tag", "CSM_PlayListEndTitle", "CSM_PlayListEndLoop",
    "CSM_PlayListEndStop", "CSM_PlayListEndPowerOff", "ACS_Help0", "ACS_Help1", "ACS_Help2", "ACS_Help3",
    "ACS_Help4", "ACS_Help5", "ACS_Help6", "ACS_Help7", "ACS_Help8", "ACS_Help9", "ACS_Help10", "ACS_Help11",
    "ACS_Title", "ACS_AlwaysUsedAudioPlayer", "ACS_PauseWhenStopped", "ACS_DrawPlayList",
    "ACS_DrawSpectrumAnalyzer", "DCS_Help0", "DCS_Help1", "DCS_Help2", "DCS_Help3", "DCS_Help4", "DCS_Help5",
    "DCS_Help6", "DCS_Help7", "DCS_Help8", "DCS_Help9", "DCS_Help10", "DCS_Help11", "DCS_Title",
    "DCS_EnabledFastStart", "DCS_PauseWhenPanelClosed", "DCS_EnableIndividualResume", "DCS_ControlPowerLED",
    "DCS_InverseVisual_PlayPause", "DCS_EverytimeStopOfEnd", "DCS_WhenLateDecodingWaitPause",
    "DCS_BacklightTimeOutTitle", "DCS_BacklightTimeOutOff", "DCS_BacklightTimeOut5sec",
    "DCS_BacklightTimeOut10sec", "DCS_BacklightTimeOut15sec", "DV_VolumeLabel", "DV_VolumeValue",
    "DV_VolumeMute", "DV_VolumeMax", "DV_Popup_Pause_Play", "DV_Popup_Pause_Pause", "DV_Popup_PreviousFile",
    "DV_Popup_NextFile", "DV_Popup_Volume", "DV_Popup_Seek", "DV_Popup_BacklightLevel", "ICS_Help0",
    "ICS_Help1", "ICS_Help2", "ICS_Help3", "ICS_Help4", "ICS_Help5", "ICS_Help6", "ICS_Help7", "ICS_Help8",
    "ICS_Help9", "ICS_Help10", "ICS_Help11", "ICS_Title", "ICS_ShowInfomation", "ICS_ShowControlIcons",
    "ICS_DoubleSpeedKey", "ICS_DoubleSpeedTouch", "ICS_MultipleResume", "ICS_AutoFitting",
    "ICS_EnabledProgressiveJpeg", "ICS_StartPosTitle", "ICS_StartPosLeftTop", "ICS_StartPosRightTop",
    "ICS_StartPosLeftBottom", "ICS_StartPosRightBottom", "ICS_AutoNextTimeSecTitle",
    "ICS_AutoNextTimeSecOff", "ICS_AutoNextTimeSec10sec", "ICS_AutoNextTimeSec30sec",
    "ICS_AutoNextTimeSec60sec", "ICS_ShowInfoTopScreen", "ICS_EffectTitle", "ICS_EffectHeightPadding",
    "ICS_EffectPastelForTopBG", "ICS_EffectPastelForBottomBG", "IV_LoadMsg0", "IV_LoadMsg1", "IV_Help1",
    "IV_Help2", "IV_Popup_BacklightLevel", "IV_Popup_Zoom", "IV_Popup_Pause_Play", "IV_Popup_Pause_Pause",
    "IV_Popup_PreviousFile", "IV_Popup_NextFile", "IV_Popup_Seek", "TCS_Help0", "TCS_Help1", "TCS_Help2",
    "TCS_Help3", "TCS_Help4", "TCS_Help5", "TCS_Help6", "TCS_Help7", "TCS_Help8", "TCS_Help9", "TCS_Help10",
    "TCS_Help11", "TCS_Title", "TCS_TopScrModeTitle", "TCS_TopScrModeLightOff", "TCS_TopScrModeText",
    "TCS_TopScrModeClock", "TCS_ScreenSaverTitle", "TCS_ScreenSaverNormal", "TCS_ScreenSaverDigital",
    "TCS_ScreenSaverExtend", "TCS_LineSpaceTitle", "TCS_LineSpaceSmall", "TCS_LineSpaceMiddle",
    "TCS_LineSpaceLarge", "TCS_FontSizeTitle", "TCS_FontSizeSmall", "TCS_FontSizeMiddle",
    "TCS_FontSizeLarge", "TCS_ClearTypeFontTitle", "TCS_ClearTypeFontNone", "TCS_ClearTypeFontLite",
    "TCS_ClearTypeFontNormal", "TCS_ClearTypeFontHeavy", "TCS_UseSmoothScroll", "TCS_CPTitle", "TCS_CP437",
    "TCS_CP850", "TCS_CP1252", "TCS_DetectCharCodeTitle", "TV_SelEnc_Title", "TV_SelEnc_Items_AutoDetect",
    "TV_SelEnc_Items_ANSI", "TV_SelEnc_Items_EUC", "TV_SelEnc_Items_UTF16BE", "TV_SelEnc_Items_UTF16LE",
    "TV_SelEnc_Items_UTF8", "TV_SelEnc_Items_TextEdit", "TV_SelEnc_Help_Normal", "TV_SelEnc_Help_NoEdit0",
    "TV_SelEnc_Help_NoEdit1", "TV_PRG_LoadExtendFont", "TV_PRG_LoadTextFile", "TV_PRG_DetectTextEncode",
    "TV_PRG_DetectReturnCode", "TV_PRG_ConvertToUnicode", "TV_UncertainFormat1", "TV_UncertainFormat2",
    "TV_Help1", "TV_Help2", "TV_Help3", "TV_Info", "TV_BookmarkText_LoadTitle", "TV_BookmarkText_SaveTitle",
    "TV_BookmarkText_Empty", "TV_BookmarkText_Info", "TV_Popup_BacklightLevel", "TV_Popup_Bookmark_Load",
    "TV_Popup_Bookmark_Empty", "TV_Popup_Bookmark_Save", "TV_Popup_Pause_Play", "TV_Popup_Pause_Pause",
    "TV_Popup_PreviousFile", "TV_Popup_NextFile", "TV_Popup_Seek", "TV_Popup_MoveToTop",
    "TV_Popup_MoveToLast", "ME_Help0", "ME_Help1", "ME_Help2", "ME_Help3", "ME_Help4", "ME_Help5",
    "ME_Help6", "ME_Help7", "ME_Help8", "ME_Help9", "MemoList_Title", "MemoList_Help0", "MemoList_Help1",
    "MemoList_Help2", "MemoList_Help3", "MemoEdit_FileInfo_Open", "MemoEdit_FileInfo_Edited",
    "MemoEdit_FileInfo_Create", "MemoEdit_SavingNow", "TE_File_SelectEncode_Title1",
    "TE_File_SelectEncode_Title2", "TE_skk_DicSystem_PreloadDic", "TE_skk_ExitMenu_Title",
    "TE_skk_ExitMenu_Items_Cancel", "TE_skk_ExitMenu_Items_Overwrite", "TE_skk_ExitMenu_Items_SaveAs",
    "TE_skk_ExitMenu_Items_CreateNew", "TE_skk_ExitMenu_Items_NoSaveExit", "TE_skk_ExitMenu_SavePrgMsg1",
    "TE_skk_ExitMenu_SavePrgMsg2", "TE_SysMsg_ClipBoard_Empty", "TE_SysMsg_ClipBoard_Pasted",
    "TE_SysMsg_ClipBoard_Copied", "TE_OSKHW_Model_ModelResults_Selector_Title",
    "TE_OSKHW_Model_ModelResults_Selector_RegistDialogTitle1",
    "TE_OSKHW_Model_ModelResults_Selector_RegistDialogTitle2",
    "TE_OSKHW_Model_ModelResults_Selector_RegistDialogTitle3",
    "TE_OSKHW_Model_ModelResults_Selector_RegistDialogRegist",
    "TE_OSKHW_Model_ModelResults_Selector_RegistDialogCancel",
};

// One run of partner-edition keys, inserted directly after the key `after`.
struct PartnerRun {
  // The anchor, compared by content and case with the entries of kStandardKeys. It has to be
  // spelled exactly as it is there: an anchor that matches nothing drops its whole run from the
  // partner list without any error. Renaming a standard key that serves as an anchor means
  // renaming it here too. The keys of a run are never compared, so one run cannot be anchored to a
  // key of another.
  const char* after;
  // Points at the first element of one of the static arrays below. The struct does not own the
  // array and nothing frees it; static storage keeps it valid for the whole run of the program.
  const char* const* keys;
  // The pointer carries no length and the arrays have no terminating null entry, so this count is
  // the only bound on the copying loop. A value above the array's size would read past its end;
  // zero would insert nothing.
  int count;
};

// Three keys that land between ERRMSG2_NotFoundMusicFile and ERRMSG0_UnknownError. Here as in the
// other tables, each literal needs its comma: two adjacent literals without one are joined by the
// compiler into a single long key, which still compiles and leaves the list one entry short.
const char* const kAfterERRMSG2NotFoundMusicFile[] = {
    "ERRMSG0_PleasePerformMusic", "ERRMSG1_PleasePerformMusic", "ERRMSG2_PleasePerformMusic",
};

// Five keys. The standard key that follows this anchor, SubMenu_BottomHelp, is an anchor itself,
// so the partner list reads SubMenu_PowOffTimer_LastTime, these five, SubMenu_BottomHelp, and then
// the next run.
const char* const kAfterSubMenuPowOffTimerLastTime[] = {
    "SubMenu_NewTextFile", "SubMenu_NewTextFile_NotFoundMemoFolder", "SubMenu_NewTextFile_InputNewFilename",
    "SubMenu_DrumSet", "SubMenu_CMS",
};

// Fifty keys, placed before CS_Help0: 25 that start with AppMenu_, the two CMS dialog texts, a
// name and a comment for each of the maps 0 to 10 (11 x 2 = 22), and CMSSet_BottomHelp. The
// numbers are written out rather than generated, so a further map needs both of its keys added by
// hand.
const char* const kAfterSubMenuBottomHelp[] = {
    "AppMenu_UnknownFile_Title", "AppMenu_UpFolder_Title", "AppMenu_Folder_Title", "AppMenu_Folder_Open",
    "AppMenu_Folder_Play", "AppMenu_Folder_StartPlayer", "AppMenu_Sound_Title", "AppMenu_Sound_Play",
    "AppMenu_Sound_StartPlayer", "AppMenu_Sound_StartEditor", "AppMenu_PlayList_Title",
    "AppMenu_PlayList_Play", "AppMenu_PlayList_StartPlayer", "AppMenu_PlayList_StartEditor",
    "AppMenu_Image_Title", "AppMenu_Image_Open", "AppMenu_Image_StartEditor", "AppMenu_Text_Title",
    "AppMenu_Video_Title", "AppMenu_Video_Play", "AppMenu_Video_PlaySoundOnly",
    "AppMenu_Video_StartAudioPlayer", "AppMenu_Video_StartEditor", "AppMenu_NDSROM_Title",
    "AppMenu_Skin_Title", "CMS_DialogTitle", "CMS_BottomHelp", "CMS_Map0Name", "CMS_Map0Comment",
    "CMS_Map1Name", "CMS_Map1Comment", "CMS_Map2Name", "CMS_Map2Comment", "CMS_Map3Name", "CMS_Map3Comment",
    "CMS_Map4Name", "CMS_Map4Comment", "CMS_Map5Name", "CMS_Map5Comment", "CMS_Map6Name", "CMS_Map6Comment",
    "CMS_Map7Name", "CMS_Map7Comment", "CMS_Map8Name", "CMS_Map8Comment", "CMS_Map9Name", "CMS_Map9Comment",
    "CMS_Map10Name", "CMS_Map10Comment", "CMSSet_BottomHelp",
};

// Twenty-one keys, placed before TE_File_SelectEncode_Title1. The four runs together hold 3 + 5 +
// 50 + 21 = 79 keys, which is the difference between the 543 and 464 stated in the header; adding
// or removing a key in a run makes the larger figure there out of date.
const char* const kAfterMemoEditSavingNow[] = {
    "MemoEdit_InputNewImageFilename", "MemoEdit_InputImageFilename", "MemoEdit_CancelDialog1",
    "MemoEdit_CancelDialog2", "MemoEdit_Setting_TitleLbl", "MemoEdit_Setting_PlaySEChk",
    "MemoEdit_Setting_TargetLbl", "MemoEdit_Setting_TargetPenRadio", "MemoEdit_Setting_TargetEraseRadio",
    "MemoEdit_Setting_TypeLbl", "MemoEdit_Setting_TypeSharpRadio", "MemoEdit_Setting_TypeSoftRadio",
    "MemoEdit_Setting_UseBSplineChk", "MemoEdit_Setting_SizeLbl", "MemoEdit_Setting_TransLbl",
    "MemoEdit_Setting_OpenSubMenuBtn", "MemoEdit_Setting_ClearBtn", "MemoEdit_Setting_SM_UndoBtn",
    "MemoEdit_Setting_SM_ClearBtn", "MemoEdit_Setting_SM_SaveAsBtn", "MemoEdit_Setting_SM_ExitBtn",
};

// Ties each run to its anchor. The counts are taken here because std::size needs the real array:
// once only the pointer in PartnerRun is left, the length is lost. Each row names its array twice,
// and both must be the same one, or the count belongs to a different run. The order of the rows
// does not affect the result while the anchors differ; two rows with the same anchor would both be
// inserted, in table order. The table is constant-initialised, so it is ready even for calls made
// while globals of other files are being set up.
const PartnerRun kPartnerRuns[] = {
    {"ERRMSG2_NotFoundMusicFile", kAfterERRMSG2NotFoundMusicFile, int(std::size(kAfterERRMSG2NotFoundMusicFile))},
    {"SubMenu_PowOffTimer_LastTime", kAfterSubMenuPowOffTimerLastTime, int(std::size(kAfterSubMenuPowOffTimerLastTime))},
    {"SubMenu_BottomHelp", kAfterSubMenuBottomHelp, int(std::size(kAfterSubMenuBottomHelp))},
    {"MemoEdit_SavingNow", kAfterMemoEditSavingNow, int(std::size(kAfterMemoEditSavingNow))},
};

}  // namespace

// Copies the table one to one, with no sorting and no removal of repeats, so a key entered twice
// in the table would also appear twice in the result.
QStringList StandardReferenceKeys() {
  QStringList keys;
  // The final size is known in advance, so the list need not be reallocated while it grows. This
  // affects only the cost, not the contents.
  keys.reserve(int(std::size(kStandardKeys)));
  // fromLatin1 turns each byte into one character, which is exact for these plain ASCII names. A
  // key with other letters in a UTF-8 source file would come out as several wrong characters.
  for (const char* key : kStandardKeys) keys << QString::fromLatin1(key);
  // Returned by value: the caller may change its list without touching the table or the result of
  // a later call.
  return keys;
}

// Merges the runs into the standard sequence in one pass, rather than building the standard list
// first and inserting into it, so no insert positions have to be kept up to date.
QStringList PartnerReferenceKeys() {
  QStringList keys;
  // Only standard keys drive this loop. Keys appended from a run do not pass through it and so
  // cannot trigger another run.
  for (const char* key : kStandardKeys) {
    // The key goes in before the runs are searched, which is what places a run after its anchor;
    // the other way round, the run would come before it.
    keys << QString::fromLatin1(key);
    // Every run is tested for every key, without stopping at a match; with four runs this costs
    // little. qstrcmp compares the characters, which matters because equal literals in two tables
    // need not share an address. For ERRMSG2_NotFoundMusicFile the first row matches and i goes
    // from 0 to 2, appending three keys; for a key such as Author no row matches and nothing is
    // added.
    for (const PartnerRun& run : kPartnerRuns)
      if (qstrcmp(run.after, key) == 0)
        for (int i = 0; i < run.count; ++i) keys << QString::fromLatin1(run.keys[i]);
  }
  // Holds each standard key plus the runs whose anchors were found. Nothing here checks that all
  // four were used, so after changing an anchor compare the list's size with the count in the
  // header.
  return keys;
}
