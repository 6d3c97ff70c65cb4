// The skin document against the libraries under it, on the big skin of the tests' generator
// (about 60 MB: a 2048 x 2048 atlas with noise in its low bits, 500 colours, the 63 standard
// glyphs, a logo, a preview, 200 views and noisy pictures up to the size), made at start-up:
// - Open: TEKOSkin.LoadFromStream (every member into memory, "skin.xml" read, the default theme
//   activated: its colour file read, its atlas, logo and preview decoded) against libzip reading
//   every member into memory, TOXCXMLDocument loading "skin.xml" and the colour file, and libpng
//   decoding the three images to BGRA (goal: at most 1.25 times);
// - Flush: TEKOSkin.Flush of the unchanged default theme (its images encoded again, its colour
//   file and "skin.xml" written) against libpng's simplified writer encoding the same straight
//   BGRA pixels with the settings our codec gives it (goal: at most 1.1 times);
// - Hash: what GetHash does after its flush, TOXCHashMD5 over every member from position 0 in
//   container order, against OpenSSL's MD5 over the same bytes (goal: at most 1.1 times);
//   GetHash whole is measured too, so that its flush can be set beside it.
// Before timing, the program checks that both sides of the open decode the same pixels and that
// both hashes agree, and ends if they do not. Report the ratio of each Ours_ median to its peer's,
// with the spread of the repetitions.
#include <openssl/evp.h>
#include <png.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Hashes.h"
#include "LibraryPeers.h"
#include "SkinBenchSupport.h"
#include "support/skingen/SkinGenSkin.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Themes.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

const char* const ColorMember = "themes/default/skin.xml";
const char* const ImageMembers[] = {"themes/default/skin.png", "themes/default/logo.png",
                                    "themes/default/preview.png"};

struct TInputs {
  skingen::TBytes Archive;
  TOwned<TMemoryStream> ArchiveStream;
  TOwned<TEKOSkin> Loaded;         // opened once, for the flush and the hash
  std::vector<TBgraPicture> Pictures;  // the three images' pixels, for the encoding peer
};

std::unique_ptr<TInputs> Inputs;

// ---------------------------------------------------------------------------------------------
// The libraries' sides

const TRawMember* Find(const std::vector<TRawMember>& Members, const char* Name) {
  for (const TRawMember& M : Members)
    if (M.Name == Name) return &M;
  return nullptr;
}

void LoadXml(const std::vector<uint8_t>& Data) {
  TMemoryStream Stream;
  Stream.WriteBuffer(Data.data(), Int64(Data.size()));
  Stream.SetPosition(0);
  TOXCXMLDocument Document;
  Document.LoadFromStream(&Stream);
  benchmark::DoNotOptimize(Document.GetSubNode(0));
}

std::string OpenSslMd5(const TEKOSkinFiles& Files) {
  EVP_MD_CTX* Context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(Context, EVP_md5(), nullptr);
  for (const UnicodeString& Name : Files.Names()) {
    TMemoryStream* Member = nullptr;
    Files.TryGetValue(Name, Member);
    EVP_DigestUpdate(Context, Member->Memory(), size_t(Member->Size()));
  }
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Length = 0;
  EVP_DigestFinal_ex(Context, Digest, &Length);
  EVP_MD_CTX_free(Context);
  std::string Hex;
  char Pair[3];
  for (unsigned I = 0; I < Length; ++I) {
    std::snprintf(Pair, sizeof Pair, "%02x", Digest[I]);
    Hex += Pair;
  }
  return Hex;
}

// The tail of GetHash: TOXCHashMD5 over every member from position 0, in container order.
UnicodeString OursMd5(const TEKOSkinFiles& Files) {
  const TOXCHashMD5 Hash;
  TOXCHashState State;
  Hash.Initialize(State);
  for (const UnicodeString& Name : Files.Names()) {
    TMemoryStream* Member = nullptr;
    Files.TryGetValue(Name, Member);
    Member->SetPosition(0);
    Hash.Update(State, Member);
  }
  Variant Result;
  Hash.Finalize(State, Result);
  return Result.AsString();
}

// The image's straight 32-bit pixels against libpng's BGRA.
bool SamePixels(TOXCImage* Image, const TBgraPicture& Picture) {
  BitmapData Data;
  if (!Image->BeginLock(Data, PixelFormat32bppARGB)) return false;
  bool Same = Data.Width == Picture.Width && Data.Height == Picture.Height;
  for (UINT Y = 0; Same && Y < Data.Height; ++Y)
    Same = std::memcmp(static_cast<const uint8_t*>(Data.Scan0) + Int64(Y) * Data.Stride,
                       Picture.Bgra.data() + size_t(Y) * Picture.Width * 4, size_t(Picture.Width) * 4) == 0;
  Image->EndLock(Data);
  return Same;
}

// ---------------------------------------------------------------------------------------------

int PrepareInputs() {
  Inputs = std::make_unique<TInputs>();
  TInputs& In = *Inputs;
  In.Archive = skingen::WriteSkin(skingen::BigSkin());
  In.ArchiveStream = MakeOwned<TMemoryStream>();
  In.ArchiveStream->WriteBuffer(In.Archive.data(), Int64(In.Archive.size()));
  In.ArchiveStream->SetPosition(0);
  In.Loaded = MakeOwned<TEKOSkin>();
  In.Loaded->LoadFromStream(In.ArchiveStream.get());

  std::vector<TRawMember> Members;
  if (!LibzipReadAll(In.Archive, Members)) {
    std::fprintf(stderr, "libzip did not read the big skin\n");
    return 1;
  }
  for (const char* Name : ImageMembers) {
    const TRawMember* M = Find(Members, Name);
    TBgraPicture& Picture = In.Pictures.emplace_back();
    if (!M || !LibpngDecode(M->Data, Picture)) {
      std::fprintf(stderr, "libpng did not decode %s\n", Name);
      return 1;
    }
  }
  // Both sides of the open must see the same pixels.
  TEKOSmartImage* const Ours[] = {In.Loaded->Texture(), In.Loaded->Logo(), In.Loaded->Preview()};
  for (size_t I = 0; I < In.Pictures.size(); ++I)
    if (!SamePixels(Ours[I], In.Pictures[I])) {
      std::fprintf(stderr, "%s decodes to other pixels on our side\n", ImageMembers[I]);
      return 1;
    }
  In.Loaded->Flush();
  const std::string Peer = OpenSslMd5(*In.Loaded->Files());
  if (StringToUTF8(OursMd5(*In.Loaded->Files())) != Peer || StringToUTF8(In.Loaded->GetHash()) != Peer) {
    std::fprintf(stderr, "the two MD5 digests differ\n");
    return 1;
  }
  std::fprintf(stderr, "big skin: %zu bytes, %d members; atlas %u x %u\n", In.Archive.size(),
               In.Loaded->Files()->Count(), In.Pictures[0].Width, In.Pictures[0].Height);
  return 0;
}

// A skin the document does not open ends the program with the document's message.
int Prepare() {
  try {
    return PrepareInputs();
  } catch (const Exception& E) {
    std::fprintf(stderr, "the big skin did not open: %s\n", StringToUTF8(E.Message()).c_str());
    return 1;
  }
}

void Finish() {
  Inputs.reset();
}

void BM_Ours_Open(benchmark::State& State) {
  TInputs& In = *Inputs;
  for (auto _ : State) {
    TEKOSkin Skin;
    In.ArchiveStream->SetPosition(0);
    Skin.LoadFromStream(In.ArchiveStream.get());
    benchmark::DoNotOptimize(Skin.Texture());
  }
  State.SetBytesProcessed(State.iterations() * Int64(In.Archive.size()));
}

void BM_Peer_Open(benchmark::State& State) {
  TInputs& In = *Inputs;
  for (auto _ : State) {
    std::vector<TRawMember> Members;
    if (!LibzipReadAll(In.Archive, Members)) {
      State.SkipWithError("libzip did not read the archive");
      return;
    }
    LoadXml(Find(Members, "skin.xml")->Data);
    LoadXml(Find(Members, ColorMember)->Data);
    for (const char* Name : ImageMembers) {
      TBgraPicture Picture;
      if (!LibpngDecode(Find(Members, Name)->Data, Picture)) State.SkipWithError("libpng did not decode");
      benchmark::DoNotOptimize(Picture.Bgra.data());
    }
  }
  State.SetBytesProcessed(State.iterations() * Int64(In.Archive.size()));
}

void BM_Ours_Flush(benchmark::State& State) {
  TInputs& In = *Inputs;
  for (auto _ : State) {
    In.Loaded->Flush();
    benchmark::DoNotOptimize(In.Loaded->Files());
  }
}

void BM_Peer_Flush(benchmark::State& State) {
  TInputs& In = *Inputs;
  std::vector<uint8_t> File;
  for (auto _ : State)
    for (const TBgraPicture& Picture : In.Pictures) {
      if (LibpngEncode(Picture, File) == 0) State.SkipWithError("libpng did not encode");
      benchmark::DoNotOptimize(File.data());
    }
}

void BM_Ours_HashAfterFlush(benchmark::State& State) {
  TInputs& In = *Inputs;
  for (auto _ : State)
    benchmark::DoNotOptimize(OursMd5(*In.Loaded->Files()));
}

void BM_Peer_Hash(benchmark::State& State) {
  TInputs& In = *Inputs;
  for (auto _ : State)
    benchmark::DoNotOptimize(OpenSslMd5(*In.Loaded->Files()));
}

void BM_Ours_GetHash(benchmark::State& State) {
  TInputs& In = *Inputs;
  for (auto _ : State)
    benchmark::DoNotOptimize(In.Loaded->GetHash());
}

BENCHMARK(BM_Ours_Open)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peer_Open)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_Flush)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peer_Flush)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_HashAfterFlush)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peer_Hash)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_GetHash)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const std::string Peer = std::string("libzip ") + zip_libzip_version() + ", libpng " +
                           png_get_libpng_ver(nullptr) +
                           " and OpenSSL's MD5 on the same members; TOXCXMLDocument for the XML";
  return oxSkinAudioBenchMain(argc, argv, Peer.c_str(), Prepare, Finish);
}
