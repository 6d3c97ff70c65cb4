// The peers the skin benchmarks measure the skin document against: what it sits on, called
// straight. libzip with its consistency checks reads every member into memory and deflates them
// into an archive in memory again; libpng's simplified API decodes and encodes straight BGRA, as
// our codec calls it.
#pragma once

#include <png.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

struct TRawMember {
  std::string Name;
  std::vector<uint8_t> Data;
};

struct TBgraPicture {
  std::vector<uint8_t> Bgra;
  png_uint_32 Width = 0, Height = 0;
};

// Every entry into memory, in archive order; false on failure.
inline bool LibzipReadAll(const std::vector<uint8_t>& Archive, std::vector<TRawMember>& Members) {
  zip_error_t Error;
  zip_error_init(&Error);
  zip_source_t* Source = zip_source_buffer_create(Archive.data(), Archive.size(), 0, &Error);
  zip_t* Zip = Source ? zip_open_from_source(Source, ZIP_RDONLY | ZIP_CHECKCONS, &Error) : nullptr;
  zip_error_fini(&Error);
  if (!Zip) {
    if (Source) zip_source_free(Source);
    return false;
  }
  bool Ok = true;
  const zip_int64_t N = zip_get_num_entries(Zip, 0);
  Members.clear();
  Members.reserve(size_t(N));
  for (zip_int64_t I = 0; I < N && Ok; ++I) {
    zip_stat_t St;
    zip_stat_index(Zip, zip_uint64_t(I), 0, &St);
    TRawMember& M = Members.emplace_back();
    M.Name = St.name;
    M.Data.resize(size_t(St.size));
    zip_file_t* File = zip_fopen_index(Zip, zip_uint64_t(I), 0);
    Ok = File && zip_fread(File, M.Data.data(), M.Data.size()) == zip_int64_t(M.Data.size());
    if (File) zip_fclose(File);
  }
  zip_discard(Zip);
  return Ok;
}

// The members deflated into an archive in memory; its size, 0 on failure.
inline size_t LibzipWriteAll(const std::vector<TRawMember>& Members) {
  zip_error_t Error;
  zip_error_init(&Error);
  zip_source_t* Memory = zip_source_buffer_create(nullptr, 0, 0, &Error);
  zip_error_fini(&Error);
  if (!Memory) return 0;
  zip_source_keep(Memory);
  zip_t* Archive = zip_open_from_source(Memory, ZIP_CREATE | ZIP_TRUNCATE, nullptr);
  if (!Archive) {
    zip_source_free(Memory);
    return 0;
  }
  for (const TRawMember& M : Members) {
    zip_source_t* Data = zip_source_buffer(Archive, M.Data.data(), M.Data.size(), 0);
    const zip_int64_t Index = zip_file_add(Archive, M.Name.c_str(), Data, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(Archive, zip_uint64_t(Index), ZIP_CM_DEFLATE, 0);
  }
  if (zip_close(Archive) != 0) {
    zip_discard(Archive);
    zip_source_free(Memory);
    return 0;
  }
  // The bytes taken out, as our writer hands them to its target.
  zip_source_open(Memory);
  zip_source_seek(Memory, 0, SEEK_END);
  std::vector<uint8_t> Bytes(size_t(zip_source_tell(Memory)));
  zip_source_seek(Memory, 0, SEEK_SET);
  zip_source_read(Memory, Bytes.data(), Bytes.size());
  zip_source_close(Memory);
  zip_source_free(Memory);
  benchmark::DoNotOptimize(Bytes.data());
  return Bytes.size();
}

inline bool LibpngDecode(const std::vector<uint8_t>& File, TBgraPicture& Out) {
  png_image Png;
  std::memset(&Png, 0, sizeof Png);
  Png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&Png, File.data(), File.size())) return false;
  Png.format = PNG_FORMAT_BGRA;
  Out.Bgra.resize(PNG_IMAGE_SIZE(Png));
  Out.Width = Png.width;
  Out.Height = Png.height;
  return png_image_finish_read(&Png, nullptr, Out.Bgra.data(), 0, nullptr) != 0;
}

// No flags, into a buffer of the most the image may take (File keeps that size, so that a loop
// reuses it); the encoded size, 0 on failure.
inline size_t LibpngEncode(const TBgraPicture& Picture, std::vector<uint8_t>& File) {
  png_image Png;
  std::memset(&Png, 0, sizeof Png);
  Png.version = PNG_IMAGE_VERSION;
  Png.width = Picture.Width;
  Png.height = Picture.Height;
  Png.format = PNG_FORMAT_BGRA;
  png_alloc_size_t Size = PNG_IMAGE_PNG_SIZE_MAX(Png);
  File.resize(Size);
  if (!png_image_write_to_memory(&Png, File.data(), &Size, 0, Picture.Bgra.data(),
                                 png_int_32(Picture.Width * 4), nullptr))
    return 0;
  return Size;
}
