// The image display: the player's album-art view. A picture is placed in a padded area by an
// aspect rule and two alignments, may be blurred, covered by an overlay and cut by a mask texture,
// and is framed by two glass covers. In the preview the picture is the one the preview binding
// hands over (the demo album art), or the skin's logo when none is set; a display without a
// picture of its own is outlined in dotted red.
//
// A blur or a mask makes the display compose its picture in a DIB of its own, kept from one paint
// to the next. That DIB covers only the part of the picture's area that can show (inside the
// display's and its ancestors' bounds, where Draw clips) grown by the blur radius, so that a
// display of any size paints in memory bounded by its view's bounds, with the pixels a composition
// of the whole area would show.
#pragma once

#include <cstdint>

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Geometry.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Images.h"
#include "graphics/OXC.Graphics.Render.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"

// How the picture's area takes its size from the padded bounds.
enum class TEKOSkinnedImageDisplayAutoAdjustMode : Byte { None, KeepSquareAspectRatio, KeepImageAspectRatio };
OXC_ENUM_TYPE(TEKOSkinnedImageDisplayAutoAdjustMode, None, KeepSquareAspectRatio, KeepImageAspectRatio)
// How the player changes pictures; the preview only keeps it.
enum class TEKOSkinnedImageDisplayAnimationMode : Byte { None, Fading, Sliding };
OXC_ENUM_TYPE(TEKOSkinnedImageDisplayAnimationMode, None, Fading, Sliding)
// Which swipes the player takes on the picture; the preview only keeps it.
enum class TEKOSkinnedImageDisplayGestureDetectionMode : Byte { DontCare, KeepActiveEdges, TakeAll };
OXC_ENUM_TYPE(TEKOSkinnedImageDisplayGestureDetectionMode, DontCare, KeepActiveEdges, TakeAll)

// ---------------------------------------------------------------------------------------------
class TEKOSkinnedCustomImageDisplay : public TEKOSkinnedSimpleControl {
  OXC_PUBLISHED_CLASS(TEKOSkinnedCustomImageDisplay, TEKOSkinnedSimpleControl)
 public:
  // The rectangles of one paint, in view coordinates: the padded bounds (A), the picture's area
  // (B), the area grown by the padding again (C, where the background and the covers go) and the
  // picture scaled to fill B and centred on it (P, empty without a picture).
  struct TGeometry {
    TRect A, B, C, P;
  };

  TEKOSkinnedCustomImageDisplay();
  ~TEKOSkinnedCustomImageDisplay() override;

  // The mask texture is made here, when the skin is known.
  void AfterConstruction() override;

  // Frees the composition first, whatever the report is about.
  void Changed(TEKOChangeKind Kind) override;
  // The background into C; the picture into B, drawn directly without blur and mask, else
  // composed; the red dotted frame when no picture is set; the two covers into C.
  void DrawContent(TOXC2DRender* Render) override;
  // After the simple control's attributes. Bad texts read as the defaults.
  void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  // In the order blur, animation, alignHorz, alignVert, image_padding, gesture_detection_mode,
  // keepSquareAspectRatio, cover, cover2, overlay, mask, accent_color, each by its filer part.
  void SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;

  // The rectangles the next paint uses.
  TGeometry Geometry() const;

  // The picture the preview binding hands over, borrowed: it must outlive the display or be
  // replaced first. A different one is reported as a property change.
  TOXCImage* Picture() const noexcept { return FPicture; }
  void SetPicture(TOXCImage* Value);
  // Picture, or the skin's logo without one (nullptr without a skin).
  TOXCImage* GetPicture() const;

  // The owned colour takes the value handed in; its own changes are reported as placement changes.
  TEKOSkinColor* AccentColor() const noexcept { return FAccentColor; }
  void SetAccentColor(TEKOSkinColor* Value) { FAccentColor->Assign(Value); }
  // A different value is reported as a property change; an ordinal outside the names is ignored.
  TEKOTextHorzAlignment AlignHorz() const noexcept { return FAlignHorz; }
  void SetAlignHorz(TEKOTextHorzAlignment Value);
  TEKOTextVertAlignment AlignVert() const noexcept { return FAlignVert; }
  void SetAlignVert(TEKOTextVertAlignment Value);
  // Kept for the player, never reported: the preview does not animate.
  TEKOSkinnedImageDisplayAnimationMode AnimationMode() const noexcept { return FAnimationMode; }
  void SetAnimationMode(TEKOSkinnedImageDisplayAnimationMode Value);
  // A different value is reported as a placement change.
  TEKOSkinnedImageDisplayAutoAdjustMode AutoAdjustMode() const noexcept { return FAutoAdjustMode; }
  void SetAutoAdjustMode(TEKOSkinnedImageDisplayAutoAdjustMode Value);
  // The blur radius, never negative (a negative value becomes 0); the stack blur takes at most 32.
  // A different value is reported as a property change.
  Integer Blur() const noexcept { return FBlur; }
  void SetBlur(Integer Value);
  // Kept for the player, never reported.
  TEKOSkinnedImageDisplayGestureDetectionMode GestureDetectionMode() const noexcept {
    return FGestureDetectionMode;
  }
  void SetGestureDetectionMode(TEKOSkinnedImageDisplayGestureDetectionMode Value);
  // Published here. The owned rectangle takes the value handed in; a change is reported as a
  // placement change.
  TOXCRect* ImagePadding() const noexcept { return FImagePadding; }
  void SetImagePadding(TOXCRect* Value) { FImagePadding->Assign(Value); }
  // The drawables are taken over and replace the held ones; every call reports a placement
  // change. The mask is always there: none hands over an empty texture in its place.
  TEKODrawable* SkinCoverGlass() const noexcept { return FSkinCoverGlass; }
  void SetSkinCoverGlass(TEKODrawable* Value) { SetOwnedDrawable(FSkinCoverGlass, Value); }
  TEKODrawable* SkinCoverGlass2() const noexcept { return FSkinCoverGlass2; }
  void SetSkinCoverGlass2(TEKODrawable* Value) { SetOwnedDrawable(FSkinCoverGlass2, Value); }
  TEKOTexture* SkinImageMask() const noexcept { return static_cast<TEKOTexture*>(FSkinImageMask); }
  void SetSkinImageMask(TEKOTexture* Value);
  TEKODrawable* SkinImageOverlay() const noexcept { return FSkinImageOverlay; }
  void SetSkinImageOverlay(TEKODrawable* Value) { SetOwnedDrawable(FSkinImageOverlay, Value); }

  // For tests: the composition held now (nullptr without one), and how many the display has made.
  const TOXCDib* Composition() const noexcept { return FComposition.get(); }
  Integer CompositionsMade() const noexcept { return FCompositionsMade; }

 private:
  void ColorChanged(TEKOSkinColor* Sender);
  void PlacementNotice(TObject* Sender);
  void FreeComposition() noexcept;
  // The part of B that can show: B inside the display's and its ancestors' bounds.
  TRect VisiblePart(const TRect& B) const;
  // The picture straight into P through the render, then the overlay into P.
  void DrawPlain(TOXC2DRender* Render, TOXCImage* Image, const TGeometry& G);
  // The composition of the part of B that can show, made again when its key changed, into B.
  void DrawComposed(TOXC2DRender* Render, TOXCImage* Image, const TGeometry& G);
  void Compose(TOXCImage* Image, const TGeometry& G, const TRect& Part);

  TEKOSkinColor* FAccentColor;  // owned
  TEKOTextHorzAlignment FAlignHorz = TEKOTextHorzAlignment::Center;
  TEKOTextVertAlignment FAlignVert = TEKOTextVertAlignment::Center;
  TEKOSkinnedImageDisplayAnimationMode FAnimationMode = TEKOSkinnedImageDisplayAnimationMode::None;
  TEKOSkinnedImageDisplayAutoAdjustMode FAutoAdjustMode =
      TEKOSkinnedImageDisplayAutoAdjustMode::KeepSquareAspectRatio;
  Integer FBlur = 0;
  // The composition: a DIB of the part of B it covers (FCompositionPart, relative to B's top-left)
  // made for B's size and the skin's theme stamp, the mask taken from the mask texture, and the
  // render image DrawDib keeps of the DIB (it borrows the DIB's pixels, so it goes first).
  TOwned<TOXCDib> FComposition;
  TOwned<TOXCDibMask> FCompositionMask;
  TOwned<TOXC2DRenderImage> FCompositionImage;
  // The DIB of the last composition after a report dropped it, kept for the next one of its size;
  // freed once the display draws without a composition.
  TOwned<TOXCDib> FSpareDib;
  uint64_t FCompositionStamp = 0;
  TSize FCompositionSize;
  TRect FCompositionPart;
  Integer FCompositionsMade = 0;
  TOXCImage* FPicture = nullptr;  // borrowed
  // The render image of a picture that keeps none of its own (anything but a skin's smart image),
  // for the render it was made on; dropped with the composition.
  TOwned<TOXC2DRenderImage> FPictureImage;
  TOXCImage* FPictureImageOf = nullptr;  // compared, never followed
  TEKOSkinnedImageDisplayGestureDetectionMode FGestureDetectionMode =
      TEKOSkinnedImageDisplayGestureDetectionMode::KeepActiveEdges;
  TOXCRect* FImagePadding;                    // owned
  TEKODrawable* FSkinCoverGlass = nullptr;    // owned
  TEKODrawable* FSkinCoverGlass2 = nullptr;   // owned
  TEKODrawable* FSkinImageMask = nullptr;     // owned, a texture from AfterConstruction on
  TEKODrawable* FSkinImageOverlay = nullptr;  // owned
};

// ---------------------------------------------------------------------------------------------
// The display of view files: it publishes the custom display's properties.
class TEKOSkinnedImageDisplay : public TEKOSkinnedCustomImageDisplay {
  OXC_PUBLISHED_CLASS(TEKOSkinnedImageDisplay, TEKOSkinnedCustomImageDisplay)
};
