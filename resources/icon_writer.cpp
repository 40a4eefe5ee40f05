// vandrel-icon-writer: writes the program icon for the desktop's icon theme, at build time, from
// the 32 by 32 image in the resources: as a PNG of SIZE by SIZE pixels, or as a scalable SVG.
// A PNG pixel is the mean of the image's pixels under it, weighted by the area each covers, so
// 32 is the image itself, 64 every pixel doubled, and 16 and 48 the nearest a grid can come.
// The SVG draws each row's runs of one colour as rectangles on a 32 by 32 grid: the same
// picture at any scale. The PNG is encoded here (stored deflate blocks, as the images are
// small) to need no library.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/dialog_model.h"
#include "resources/resources.h"

namespace {

constexpr int kImageSize = 32;

struct Rgb {
  std::uint8_t red, green, blue;
};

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

// One zlib stream of stored (uncompressed) blocks of at most 65535 bytes each.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out{0x78, 0x01};
  std::size_t offset = 0;
  do {
    std::size_t length = std::min<std::size_t>(raw.size() - offset, 65535);
    bool last = offset + length == raw.size();
    auto size = static_cast<std::uint16_t>(length);
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(size & 0xFF));
    out.push_back(static_cast<std::uint8_t>(size >> 8));
    out.push_back(static_cast<std::uint8_t>(~size & 0xFF));
    out.push_back(static_cast<std::uint8_t>((~size >> 8) & 0xFF));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
               raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
    offset += length;
  } while (offset < raw.size());
  PutBigEndian(out, Adler32(raw));
  return out;
}

Rgb PaletteColour(const IconImage& icon, int x, int y) {
  std::uint32_t rgb = icon.palette[icon.pixels[y][x] & 0xF];
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
          static_cast<std::uint8_t>(rgb)};
}

// The length two intervals [a, a + n) and [b, b + m) share.
int Overlap(int a, int n, int b, int m) {
  int low = std::max(a, b), high = std::min(a + n, b + m);
  return high > low ? high - low : 0;
}

// Output pixel (x, y) of a SIZE by SIZE image, measured in units where an output pixel is
// kImageSize wide and an image pixel SIZE wide, so that every edge falls on a whole unit.
Rgb ResampledPixel(const IconImage& icon, int size, int x, int y) {
  long sum[3] = {0, 0, 0};
  for (int sy = y * kImageSize / size; sy < kImageSize && sy * size < (y + 1) * kImageSize; ++sy) {
    int height = Overlap(y * kImageSize, kImageSize, sy * size, size);
    for (int sx = x * kImageSize / size; sx < kImageSize && sx * size < (x + 1) * kImageSize; ++sx) {
      long area = static_cast<long>(height) * Overlap(x * kImageSize, kImageSize, sx * size, size);
      Rgb colour = PaletteColour(icon, sx, sy);
      sum[0] += area * colour.red;
      sum[1] += area * colour.green;
      sum[2] += area * colour.blue;
    }
  }
  constexpr long kArea = static_cast<long>(kImageSize) * kImageSize;
  auto mean = [&](long s) { return static_cast<std::uint8_t>((s + kArea / 2) / kArea); };
  return {mean(sum[0]), mean(sum[1]), mean(sum[2])};
}

std::string EncodePng(const IconImage& icon, int size) {
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBigEndian(header, static_cast<std::uint32_t>(size));
  PutBigEndian(header, static_cast<std::uint32_t>(size));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits a channel, red green blue
  PutChunk(png, "IHDR", header);
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < size; ++x) {
      Rgb pixel = ResampledPixel(icon, size, x, y);
      raw.insert(raw.end(), {pixel.red, pixel.green, pixel.blue});
    }
  }
  PutChunk(png, "IDAT", StoredZlib(raw));
  PutChunk(png, "IEND", {});
  return std::string(png.begin(), png.end());
}

std::string EncodeSvg(const IconImage& icon) {
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\""
      " shape-rendering=\"crispEdges\">\n"
      "<title>Vandrel</title>\n";
  for (int index = 0; index < 16; ++index) {
    std::string path;
    for (int y = 0; y < kImageSize; ++y) {
      for (int x = 0; x < kImageSize;) {
        int end = x;
        while (end < kImageSize && icon.pixels[y][end] == index) ++end;
        if (end > x) {
          path += "M" + std::to_string(x) + " " + std::to_string(y) + "h" + std::to_string(end - x) +
                  "v1h-" + std::to_string(end - x) + "z";
        }
        x = end == x ? x + 1 : end;
      }
    }
    if (path.empty()) continue;
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%06X", static_cast<unsigned>(icon.palette[index] & 0xFFFFFF));
    svg += std::string("<path fill=\"") + colour + "\" d=\"" + path + "\"/>\n";
  }
  return svg + "</svg>\n";
}

bool WriteFile(const char* name, const std::string& bytes) {
  std::FILE* file = std::fopen(name, "wb");
  bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file != nullptr) written = std::fclose(file) == 0 && written;
  if (!written) std::remove(name);  // no half-written icon for the build to take as made
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  std::string format = argc == 3 ? argv[1] : "";
  int size = std::atoi(format.c_str());
  if (format != "svg" && (size < 1 || size > 1024 || format != std::to_string(size))) {
    std::fprintf(stderr, "usage: %s SIZE OUTPUT.png\n   or: %s svg OUTPUT.svg\n", argv[0], argv[0]);
    return 2;
  }
  const IconImage* icon = FindIcon(&kVandrelResources, "VANDRELICON");
  if (icon == nullptr) {
    std::fprintf(stderr, "%s: no icon VANDRELICON in the resources\n", argv[0]);
    return 1;
  }
  if (WriteFile(argv[2], format == "svg" ? EncodeSvg(*icon) : EncodePng(*icon, size))) return 0;
  std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
  return 1;
}
