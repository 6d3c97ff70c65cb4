// Tab strips as a skin may bring them: the input gives the strip's size, text size, padding,
// indent, content offsets, orientation and up to five tab drawables (read from a view file, so
// negative and huge values come through the reader as they would), then points pressed and
// released in the interactive preview. Whatever the numbers, the tab under a point is none or one
// of the three and is answered at once (tabs without extent or eaten by a negative indent
// included), a release leaves an active tab of the three and nothing pressed, painting keeps the
// clip balanced, and the strip writes and reads back.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "graphics/RecordingRender.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Tabs.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

// The input read from the front; zeros once it runs out.
class TFuzzBytes {
 public:
  TFuzzBytes(const uint8_t* AData, size_t ASize) : FData(AData), FSize(ASize) {}
  uint8_t Byte8() { return FPos < FSize ? FData[FPos++] : 0; }
  // Mostly small values around 0, now and then one near the ends of Integer.
  int32_t Value() {
    const uint8_t Kind = Byte8();
    if (Kind < 0xF0) return int32_t(int8_t(Byte8()));
    uint32_t V = 0;
    for (int I = 0; I < 4; ++I)
      V = V << 8 | Byte8();
    return int32_t(V);
  }
  bool AtEnd() const { return FPos >= FSize; }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

std::string Num(int32_t V) {
  return std::to_string(V);
}

void Check(bool Condition) {
  if (!Condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("FONTCONFIG_FILE", OX_FIXTURES_DIR "/fonts/fonts.conf", 1);
  OxFuzzStartUp();
  // Every size and style an input can ask for is measured and drawn (with a shadow, whose picture
  // is drawn for real) once here: the font caches fontconfig fills on first use hold blocks the
  // leak check cannot see referenced, and the check is to find what the strip itself leaves.
  TEKOTextParams Params;
  Params.TextShadow()->Color()->SetColor(0xFF000000u);
  Params.TextShadow()->SetRadius(1);
  for (uint32_t Style = 0; Style < 8; ++Style)
    for (Integer Size = 1; Size < 48; ++Size) {
      Params.SetTypefaceStyle(TEKOFontStyles::FromMask(Style));
      Params.SetTextSize(Size);
      Params.MeasureText(u"Tab 1", TRect(0, 0, 100, 100), false);
      TRecordingRender Render;
      Params.DrawText(&Render, TRect(0, 0, 100, 60), u"Tab 1", 0xFF000000u, false);
    }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TFuzzBytes In(Data, Size);
  const uint8_t Flags = In.Byte8();
  std::string Attributes = " name=\"_t\"";
  // Text sizes stay small: a huge font only costs the measuring canvas time, not a new path.
  Attributes += " text_size=\"" + Num(In.Byte8() % 48) + "\"";
  Attributes += " text_padding=\"" + Num(In.Value()) + " " + Num(In.Value()) + " " + Num(In.Value()) + " " +
                Num(In.Value()) + "\"";
  Attributes += " tabs_indent=\"" + Num(In.Value()) + "\"";
  if (Flags & 1) Attributes += " vertical=\"1\"";
  if (Flags & 2)
    Attributes += " content_offsets=\"" + Num(In.Value()) + " " + Num(In.Value()) + " " + Num(In.Value()) +
                  " " + Num(In.Value()) + "\"";
  if (Flags & 4) Attributes += " shadow=\"255 0 0 0\" shadowR=\"" + Num(In.Byte8() % 6) + "\"";
  const Integer Skins = (Flags >> 3) % 6;
  for (Integer N = 0; N < Skins; ++N)
    Attributes +=
        (In.Byte8() & 1 ? " tab_bgcolor" : " tab_skin") + Num(N) + "=\"" + Num(In.Byte8()) + " 1 2 3\"";
  if (Flags & 0x40)
    Attributes += " typeface1=\"" + Num(In.Byte8()) + "\" typeface2=\"" + Num(In.Byte8()) + "\"";
  if (Flags & 0x80) Attributes += " text_color0=\"255 1 2 3\" text_color1=\"255 4 5 6\"";
  int32_t Width = In.Value(), Height = In.Value();
  // A shadow's picture is as large as the part of a tab that shows: a strip kept within a screen
  // or so keeps it in memory.
  if (Flags & 4) {
    Width = int16_t(Width);
    Height = int16_t(Height);
  }

  TEKOSkin Skin;
  const std::string Text = "<com.orvo.skinengine.controls.SkinnedTabs" + Attributes + "/>";
  TMemoryStream* Member = Skin.Files()->OpenWrite(u"views\\tabs.xml");
  Member->WriteBuffer(Text.data(), Int64(Text.size()));
  TEKOSkinFiler Filer(&Skin, TEKOViewTarget::Default());
  TEKOViewTarget Target = Filer.Target();
  TOwned<TEKOBaseControl> Root;
  try {
    Root.reset(TEKOBaseControl::LoadView(&Filer, u"tabs", nullptr, nullptr, Target));
  } catch (const Exception&) {
    // A drawable the skin cannot make raises its error; there is no strip to press then.
    return 0;
  }
  auto* Tabs = dynamic_cast<TEKOSkinnedTabs*>(Root.get());
  Check(Tabs != nullptr);
  Tabs->SetBounds(TRect(0, 0, Width, Height));

  // Up to 16 presses, each released or (one in four) left pressed for the paint that follows.
  for (Integer Press = 0; Press < 16 && !In.AtEnd(); ++Press) {
    const int32_t X = In.Value(), Y = In.Value();
    const Integer Tab = Tabs->TabAt(X, Y);
    Check(Tab >= -1 && Tab <= 2);
    Tabs->MouseDown(X, Y);
    Check(Tabs->PressedTab() == Tab);
    const bool Release = In.Byte8() % 4 != 0;
    if (Release) {
      Tabs->MouseUp();
      Check(Tabs->PressedTab() == -1);
      Check(Tabs->ActiveTab() >= 0 && Tabs->ActiveTab() <= 2);
      if (Tab >= 0) Check(Tabs->ActiveTab() == Tab);
    }
    if (Press % 4 == 0 || !Release) {
      TRecordingRender Render;
      Tabs->Draw(&Render);
      Check(Render.ClipDepth() == 0);
    }
  }
  TEKOBaseControl::SaveView(&Filer, u"saved", Tabs);
  TEKOViewTarget Again = Filer.Target();
  TOwned<TEKOBaseControl> Reloaded(TEKOBaseControl::LoadView(&Filer, u"saved", nullptr, nullptr, Again));
  auto* Back = dynamic_cast<TEKOSkinnedTabs*>(Reloaded.get());
  Check(Back != nullptr);
  Check(Back->TabsIndent() == Tabs->TabsIndent() && Back->Vertical() == Tabs->Vertical() &&
        Back->TextSize() == Tabs->TextSize() && Back->SkinTabs()->Count() == Tabs->SkinTabs()->Count() &&
        Back->ContentOffset()->Value() == Tabs->ContentOffset()->Value());
  return 0;
}
