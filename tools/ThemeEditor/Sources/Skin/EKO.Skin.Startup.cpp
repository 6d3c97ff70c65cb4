#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Startup.h"

#include "platform/rtl/System.TypInfo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Edit.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Equalizer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ImageDisplay.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ListView.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.RangeView.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ScrollViews.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Sliders.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Tabs.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Views.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Converter.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Optimize.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.PagerController.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Placement.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.Lists.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.Dialogs.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.h"

// The file container and the view targets register nothing. The control classes are found by
// the element names of view files; the drawables are created by class name (undo commands and the
// clipboard store the class with the stream form).
void InitializeSkinModel() {
  RegisterClasses({TEKOSkinnedContainer::StaticClass(), TEKOSkinnedFloatContainer::StaticClass(),
                   TEKOSkinnedPaginatedContainer::StaticClass(), TEKOSkinnedEdit::StaticClass(),
                   TEKOSkinnedLabel::StaticClass(), TEKOSkinnedButton::StaticClass()});
  RegisterClasses({TEKOSkinnedProgress::StaticClass(), TEKOSkinnedSlider::StaticClass(),
                   TEKOSkinnedWaveformSlider::StaticClass(), TEKOSkinnedWaveformRangeView::StaticClass()});
  RegisterClass(TEKOSkinnedImageDisplay::StaticClass());
  RegisterClass(TEKOSkinnedTabs::StaticClass());
  RegisterClass(TEKOSkinnedEqualizerDisplay::StaticClass());
  // A list's rows are made by AddItem, never read from an element: the item stays unregistered.
  RegisterClasses({TEKOSkinnedNavigatorListView::StaticClass(), TEKOSkinnedListView::StaticClass(),
                   TEKOSkinnedPlaylistItem::StaticClass()});
  RegisterClasses({TEKOSkinnedScrollView::StaticClass(), TEKOSkinnedHorizontalScrollView::StaticClass(),
                   TEKOSkinnedPager::StaticClass()});
  // The upgrade to 4000 writes the player view's content host under this element name.
  RegisterClass(TEKOContentHostView::StaticClass());
  InitializePagerController();
  // The screens, in the catalogue's order: the main screen and its parts, the navigator, the
  // common playlist, then the dialogs. The demo album art their previews show comes first.
  InitializeDemoAlbumArt();
  TEKOWindowInfoRepository::Register(TEKOMainWindowInfo::Class());
  TEKOWindowInfoRepository::Register(TEKOMainPlaylistWindowInfo::Class());
  TEKOWindowInfoRepository::Register(TEKOMainMusicLibraryWindowInfo::Class());
  TEKOWindowInfoRepository::Register(TEKONavigatorWindowInfo::Class());
  TEKOWindowInfoRepository::Register(TEKOCommonPlaylistWindowInfo::Class());
  TEKOWindowInfoRepository::Register(TEKOFileAddingWindowInfo::Class());
  TEKOWindowInfoRepository::Register(TEKOFileInfoWindowInfo::Class());
  TEKOWindowInfoRepository::Register(TEKODSPManagerWindowInfo::Class());
  RegisterClasses({TEKOTexture::StaticClass(), TEKOColor::StaticClass()});
  InitializePlacement();
  InitializeSkinConverter();
  // The PNG optimisers, looked for once.
  InitializeOptimize();
}

// The designer and the active palette are a desktop, a skin or a dialog, all gone by now: nothing
// may point at them afterwards.
void FinalizeSkinModel() {
  SetEKODesigner(nullptr);
  SetActiveColorPalette(nullptr);
  TEKOWindowInfoRepository::Clear();
  ResetDialogWindowInfos();
  FinalizeDemoAlbumArt();
  FinalizeOptimize();
  FinalizeSkinConverter();
  FinalizePlacement();
  UnRegisterClass(TEKOColor::StaticClass());
  UnRegisterClass(TEKOTexture::StaticClass());
  FinalizePagerController();
  UnRegisterClass(TEKOContentHostView::StaticClass());
  UnRegisterClass(TEKOSkinnedPager::StaticClass());
  UnRegisterClass(TEKOSkinnedHorizontalScrollView::StaticClass());
  UnRegisterClass(TEKOSkinnedScrollView::StaticClass());
  UnRegisterClass(TEKOSkinnedPlaylistItem::StaticClass());
  UnRegisterClass(TEKOSkinnedListView::StaticClass());
  UnRegisterClass(TEKOSkinnedNavigatorListView::StaticClass());
  UnRegisterClass(TEKOSkinnedEqualizerDisplay::StaticClass());
  UnRegisterClass(TEKOSkinnedTabs::StaticClass());
  UnRegisterClass(TEKOSkinnedImageDisplay::StaticClass());
  UnRegisterClass(TEKOSkinnedWaveformRangeView::StaticClass());
  UnRegisterClass(TEKOSkinnedWaveformSlider::StaticClass());
  UnRegisterClass(TEKOSkinnedSlider::StaticClass());
  UnRegisterClass(TEKOSkinnedProgress::StaticClass());
  UnRegisterClass(TEKOSkinnedButton::StaticClass());
  UnRegisterClass(TEKOSkinnedLabel::StaticClass());
  UnRegisterClass(TEKOSkinnedEdit::StaticClass());
  UnRegisterClass(TEKOSkinnedPaginatedContainer::StaticClass());
  UnRegisterClass(TEKOSkinnedFloatContainer::StaticClass());
  UnRegisterClass(TEKOSkinnedContainer::StaticClass());
}
