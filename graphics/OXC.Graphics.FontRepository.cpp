#include "graphics/OXC.Graphics.FontRepository.h"

#include <atomic>
#include <mutex>

#include "OXC/Base/OXC.Classes.Collections.Strings.h"
#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Threading.Pool.h"
#include "OXC/Base/OXC.Utils.DPIAware.h"
#include "OXC/Base/OXC.Utils.Logger.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/win/Gdi.h"

namespace {

constexpr Integer FamiliesCapacity = 512;

TOwned<TOXCCriticalSection> GLock;
TOwned<TOXCStringSet> GFamilies;
std::atomic<TObjHandle> GLoaderState{TOXCFontRepository::LoaderNotStarted};

// Only one caller at a time may find the state 0 and start the loader.
std::mutex& StartLock() {
  static auto* Lock = new std::mutex;
  return *Lock;
}

void RequireInitialized() {
  if (!GFamilies) throw EInvalidOperation(OXCGraphicsFontsConst::SRepositoryNotInitialized);
}

struct TLoader {
  TOXCStringSet* Families;
  const TOXCTaskCanceledFunc* IsCanceled;
};

Integer AddFamily(const LOGFONTW* Font, const TEXTMETRICW* /*Metrics*/, DWORD FontType, LPARAM Param) {
  const auto& Loader = *reinterpret_cast<const TLoader*>(Param);
  // Raster faces cannot be drawn at every size, and "@" names are the vertical variants of
  // families that are listed under their own names.
  if (FontType != RASTER_FONTTYPE && Font->lfFaceName[0] != u'@') {
    size_t Length = 0;
    while (Length < size_t(LF_FACESIZE) && Font->lfFaceName[Length])
      ++Length;
    Loader.Families->Add(UnicodeString(Font->lfFaceName, Length));
  }
  return *Loader.IsCanceled && (*Loader.IsCanceled)() ? 0 : 1;
}

void LoadFamilies(TOXCStringSet* Families, const TOXCTaskCanceledFunc& IsCanceled) {
  {
    HDC DC = CreateCompatibleDC(nullptr);
    // The state is final even when the enumeration fails, so that no waiter waits for ever.
    TScopeExit Finish([DC] {
      if (DC) DeleteDC(DC);
      GLoaderState.store(TOXCFontRepository::LoaderFinished);
    });
    LOGFONTW Font;
    Font.lfCharSet = DEFAULT_CHARSET;
    TLoader Loader{Families, &IsCanceled};
    if (DC) EnumFontFamiliesExW(DC, &Font, AddFamily, reinterpret_cast<LPARAM>(&Loader), 0);
  }
  TOXCLogFile::Write(LogFileName(), u"Fonts", u"Loader Finished");
}

}  // namespace

TIntfPtr<IOXCEnumerable<UnicodeString>> TOXCFontRepository::GetFamilies() {
  RequireInitialized();
  WaitLoader(false);
  return TIntfPtr<IOXCEnumerable<UnicodeString>>(CreateObject<TOXCLockedEnumerable<UnicodeString>>(
      TIntfPtr<IOXCEnumerable<UnicodeString>>(GFamilies.get()), *GLock));
}

void TOXCFontRepository::StartLoaderCore() {
  RequireInitialized();
  if (GLoaderState.load() != LoaderNotStarted) return;
  std::lock_guard G(StartLock());
  if (GLoaderState.load() != LoaderNotStarted) return;
  TOXCStringSet* Families = GFamilies.get();
  const TObjHandle Handle = TaskDispatcher()->Run(TOXCTaskProc(
      [Families](const TOXCTaskCanceledFunc& IsCanceled) { LoadFamilies(Families, IsCanceled); }));
  TObjHandle Expected = LoaderNotStarted;
  GLoaderState.compare_exchange_strong(Expected, Handle);
}

void TOXCFontRepository::WaitLoader(Boolean Cancel) {
  if (!GFamilies) return;
  if (GLoaderState.load() == LoaderNotStarted) {
    if (Cancel) return;
    StartLoaderCore();
  }
  TObjHandle Handle = GLoaderState.load();
  if (Handle == LoaderNotStarted || Handle == LoaderFinished) return;
  if (Cancel) {
    // A task dropped while still pending never ran, and never will: its state is final too.
    if (TaskDispatcher()->Cancel(Handle, true)) GLoaderState.compare_exchange_strong(Handle, LoaderFinished);
  } else {
    TaskDispatcher()->WaitFor(Handle);
  }
}

TObjHandle TOXCFontRepository::LoaderState() noexcept {
  return GLoaderState.load();
}

// ---------------------------------------------------------------------------------------------
Integer oxFontCharHeight(TFont* Font, Integer Height) {
  if (Height == 0) {
    LOGFONTW Log;
    if (GetObjectW(Font->Handle(), sizeof Log, &Log) == Integer(sizeof Log))
      Height = Log.lfHeight < 0 ? Log.lfHeight : -Log.lfHeight;
  }
  if (Height < 1) return Height;
  TOXCMeasureCanvas* Canvas = oxMeasureCanvas();
  TFont* CanvasFont = Canvas->Font();
  const Integer PixelsPerInch = CanvasFont->PixelsPerInch();
  TScopeExit Restore([CanvasFont, PixelsPerInch] { CanvasFont->SetPixelsPerInch(PixelsPerInch); });
  CanvasFont->Assign(Font);
  CanvasFont->SetPixelsPerInch(oxDesignDpi);
  CanvasFont->SetHeight(Height);
  TEXTMETRICW Metrics;
  if (!GetTextMetricsW(Canvas->Handle(), &Metrics)) return 0;
  return Metrics.tmInternalLeading - Metrics.tmHeight;
}

void oxSetFontHeightForDpi(TFont* Font, Integer Height, Integer DPI) {
  if (DPI >= 1 && DPI != oxDesignDpi) {
    if (Height >= 0) Height = oxFontCharHeight(Font, Height);
    Height = oxMulDiv(Height, DPI, oxDesignDpi);
  }
  Font->SetHeight(Height);
}

UnicodeString oxFontKey(TFont* Font) {
  return Font->Name() + u',' + IntToStr(Integer(Font->Charset())) + u',' + IntToStr(Font->Height()) + u',' +
         IntToStr(Font->Orientation()) + u',' + IntToStr(Integer(Font->Pitch())) + u',' +
         IntToStr(oxFontStylesToInt(Font->Style()));
}

// ---------------------------------------------------------------------------------------------
void InitializeFonts() {
  GLock = MakeOwned<TOXCCriticalSection>(nullptr, u"FontRepository");
  GFamilies = MakeOwned<TOXCStringSet>(false, FamiliesCapacity);
  GLoaderState.store(TOXCFontRepository::LoaderNotStarted);
}

void FinalizeFonts() {
  TOXCFontRepository::WaitLoader(true);
  // A walk that still holds the lock makes the lock refuse to go (EInvalidOperation); then the
  // lock and the names stay for that walk, and the end may be tried again once it is over.
  TOXCCriticalSection* Lock = GLock.release();
  try {
    FreeObject(Lock);
  } catch (...) {
    GLock.reset(Lock);
    throw;
  }
  GFamilies.reset();
}
