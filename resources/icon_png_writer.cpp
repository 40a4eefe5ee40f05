// vandrel-icon-png: writes the program icon as a 16-colour PNG for the desktop's icon theme, at
// build time. The image is the one in the resources; the PNG is encoded here (one stored deflate
// block, as the image is small) to need no library.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/win/dialog_model.h"
#include "resources/resources.h"

namespace {

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& body) {
  PutBigEndian(png, static_cast<std::uint32_t>(body.size()));
  std::vector<std::uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  png.insert(png.end(), typed.begin(), typed.end());
  PutBigEndian(png, Crc32(typed.data(), typed.size()));
}

// One zlib stream of a single stored block (the image is far below 65535 bytes).
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out{0x78, 0x01, 0x01};
  auto length = static_cast<std::uint16_t>(raw.size());
  out.push_back(static_cast<std::uint8_t>(length & 0xFF));
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(~length & 0xFF));
  out.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFF));
  out.insert(out.end(), raw.begin(), raw.end());
  PutBigEndian(out, Adler32(raw));
  return out;
}

std::vector<std::uint8_t> EncodeIcon(const IconImage& icon) {
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBigEndian(header, 32);
  PutBigEndian(header, 32);
  header.insert(header.end(), {4, 3, 0, 0, 0});  // 4 bits a pixel, palette colour
  PutChunk(png, "IHDR", header);
  std::vector<std::uint8_t> palette;
  for (std::uint32_t rgb : icon.palette) {
    palette.insert(palette.end(), {static_cast<std::uint8_t>(rgb >> 16),
                                   static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)});
  }
  PutChunk(png, "PLTE", palette);
  std::vector<std::uint8_t> raw;
  for (const auto& row : icon.pixels) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < 32; x += 2) raw.push_back(static_cast<std::uint8_t>((row[x] << 4) | (row[x + 1] & 0xF)));
  }
  PutChunk(png, "IDAT", StoredZlib(raw));
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  const IconImage* icon = FindIcon(&kVandrelResources, "VANDRELICON");
  if (icon == nullptr) {
    std::fprintf(stderr, "%s: no icon VANDRELICON in the resources\n", argv[0]);
    return 1;
  }
  std::vector<std::uint8_t> png = EncodeIcon(*icon);
  std::FILE* file = std::fopen(argv[1], "wb");
  bool written = file != nullptr && std::fwrite(png.data(), 1, png.size(), file) == png.size();
  if (file != nullptr) written = std::fclose(file) == 0 && written;
  if (written) return 0;
  std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
  std::remove(argv[1]);  // no half-written icon for the build to take as made
  return 1;
}
