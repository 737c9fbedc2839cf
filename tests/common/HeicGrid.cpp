#include "HeicGrid.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace heic_grid {

namespace {

using Bytes = std::vector<uint8_t>;

// --- reading the single-image files libheif writes for each tile

uint64_t Be(std::span<const uint8_t> b, size_t at, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | b[at + i];
  return v;
}

struct Box {
  std::string_view type;
  std::span<const uint8_t> whole;    // from its size on
  std::span<const uint8_t> payload;  // after its header
};

std::vector<Box> Children(std::span<const uint8_t> bytes) {
  std::vector<Box> boxes;
  while (bytes.size() >= 8) {
    uint64_t size = Be(bytes, 0, 4);
    size_t header = 8;
    if (size == 1 && bytes.size() >= 16) size = Be(bytes, 8, 8), header = 16;
    if (size == 0) size = bytes.size();
    if (size < header || size > bytes.size()) break;
    boxes.push_back({std::string_view(reinterpret_cast<const char*>(bytes.data() + 4), 4),
                     bytes.first(size), bytes.subspan(header, size - header)});
    bytes = bytes.subspan(size);
  }
  return boxes;
}

std::optional<Box> Child(std::span<const uint8_t> bytes, std::string_view type) {
  for (const Box& box : Children(bytes))
    if (box.type == type) return box;
  return std::nullopt;
}

// One coded image of a tile file: its data and the property boxes it is associated
// with, as written.
struct Coded {
  Bytes data;
  std::vector<Bytes> properties;  // whole boxes: hvcC, colr, auxC and the like
};

// The colour image (the primary one) and, when there is one, the alpha image.
struct TileFile {
  Coded colour;
  std::optional<Coded> alpha;
};

std::optional<TileFile> ReadTileFile(std::span<const uint8_t> file) {
  const auto meta = Child(file, "meta");
  if (!meta || meta->payload.size() < 4) return std::nullopt;
  const std::span<const uint8_t> inside = meta->payload.subspan(4);
  const auto pitm = Child(inside, "pitm");
  const auto iloc = Child(inside, "iloc");
  const auto iinf = Child(inside, "iinf");
  const auto iprp = Child(inside, "iprp");
  if (!pitm || !iloc || !iinf || !iprp) return std::nullopt;
  const auto ipco = Child(iprp->payload, "ipco");
  const auto ipma = Child(iprp->payload, "ipma");
  if (!ipco || !ipma) return std::nullopt;
  const uint32_t primary = static_cast<uint32_t>(pitm->payload[0] == 0 ? Be(pitm->payload, 4, 2)
                                                                       : Be(pitm->payload, 4, 4));

  // The hvc1 items.
  std::vector<uint32_t> images;
  const std::span<const uint8_t> inf = iinf->payload;
  for (const Box& infe : Children(inf.subspan(inf[0] == 0 ? 6 : 8))) {
    const std::span<const uint8_t> e = infe.payload;
    const bool wide = e[0] >= 3;
    const size_t type = 4 + (wide ? 4 : 2) + 2;
    if (e.size() >= type + 4 &&
        std::string_view(reinterpret_cast<const char*>(e.data() + type), 4) == "hvc1")
      images.push_back(static_cast<uint32_t>(Be(e, 4, wide ? 4 : 2)));
  }

  // Where each item's data lies in the file.
  const std::span<const uint8_t> l = iloc->payload;
  const int version = l[0];
  const size_t offsetSize = l[4] >> 4, lengthSize = l[4] & 15, baseSize = l[5] >> 4;
  const size_t indexSize = version >= 1 ? (l[5] & 15) : 0;
  size_t at = 6;
  const size_t count = version < 2 ? Be(l, at, 2) : Be(l, at, 4);
  at += version < 2 ? 2 : 4;
  auto dataOf = [&](uint32_t wanted) -> std::optional<Bytes> {
    size_t p = at;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t id = static_cast<uint32_t>(Be(l, p, version < 2 ? 2 : 4));
      p += version < 2 ? 2 : 4;
      if (version >= 1) p += 2;  // construction method
      p += 2;                    // data reference index
      const uint64_t base = Be(l, p, baseSize);
      p += baseSize;
      const size_t extents = Be(l, p, 2);
      p += 2;
      Bytes data;
      for (size_t e = 0; e < extents; ++e) {
        p += indexSize;
        const uint64_t offset = base + Be(l, p, offsetSize);
        p += offsetSize;
        const uint64_t length = Be(l, p, lengthSize);
        p += lengthSize;
        if (offset + length > file.size()) return std::nullopt;
        data.insert(data.end(), file.begin() + offset, file.begin() + offset + length);
      }
      if (id == wanted) return data;
    }
    return std::nullopt;
  };

  // The property boxes associated with each item.
  const std::vector<Box> properties = Children(ipco->payload);
  const std::span<const uint8_t> m = ipma->payload;
  const bool wideIds = m[0] >= 1, wideIndex = (m[3] & 1) != 0;
  auto propertiesOf = [&](uint32_t wanted) {
    std::vector<Bytes> found;
    size_t p = 8;
    const size_t entries = Be(m, 4, 4);
    for (size_t i = 0; i < entries; ++i) {
      const uint32_t id = static_cast<uint32_t>(Be(m, p, wideIds ? 4 : 2));
      p += wideIds ? 4 : 2;
      const size_t n = m[p++];
      for (size_t j = 0; j < n; ++j) {
        const size_t index = wideIndex ? Be(m, p, 2) & 0x7FFF : m[p] & 0x7F;
        p += wideIndex ? 2 : 1;
        if (id == wanted && index >= 1 && index <= properties.size()) {
          const Box& box = properties[index - 1];
          if (box.type != "ispe" && box.type != "pixi")  // the grid writes its own sizes
            found.emplace_back(box.whole.begin(), box.whole.end());
        }
      }
    }
    return found;
  };

  TileFile tile;
  for (const uint32_t id : images) {
    std::optional<Bytes> data = dataOf(id);
    if (!data) return std::nullopt;
    Coded coded{std::move(*data), propertiesOf(id)};
    if (id == primary)
      tile.colour = std::move(coded);
    else
      tile.alpha = std::move(coded);
  }
  if (tile.colour.data.empty()) return std::nullopt;
  return tile;
}

// --- encoding a tile

struct EncodingOptionsFree {
  void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
};
struct NclxFree {
  void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};
struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct EncoderRelease {
  void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct ImageRelease {
  void operator()(heif_image* i) const { heif_image_release(i); }
};

heif_error Append(heif_context*, const void* data, size_t size, void* out) {
  auto* bytes = static_cast<Bytes*>(out);
  bytes->insert(bytes->end(), static_cast<const uint8_t*>(data),
                static_cast<const uint8_t*>(data) + size);
  return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// The tile at (x0, y0) as a file of its own; the pixels past the picture's edge repeat
// the last column and row.
std::optional<TileFile> EncodeTile(const uint8_t* rgba, int width, int height, bool alpha, int x0,
                                   int y0, const Settings& settings) {
  const int side = settings.tile;
  heif_image* raw = nullptr;
  if (heif_image_create(side, side, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &raw)
          .code != heif_error_Ok)
    return std::nullopt;
  const std::unique_ptr<heif_image, ImageRelease> image(raw);
  if (heif_image_add_plane(raw, heif_channel_interleaved, side, side, 8).code != heif_error_Ok)
    return std::nullopt;
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
  const int channels = alpha ? 4 : 3;
  for (int y = 0; y < side; ++y) {
    const int sy = std::min(y0 + y, height - 1);
    for (int x = 0; x < side; ++x) {
      const int sx = std::min(x0 + x, width - 1);
      std::memcpy(plane + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * channels,
                  rgba + (static_cast<size_t>(sy) * width + sx) * 4, channels);
    }
  }
  const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  heif_encoder* rawEncoder = nullptr;
  if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code !=
      heif_error_Ok)
    return std::nullopt;
  const std::unique_ptr<heif_encoder, EncoderRelease> encoder(rawEncoder);
  heif_encoder_set_lossy_quality(rawEncoder, settings.quality);
  heif_encoder_set_parameter_string(rawEncoder, "chroma", settings.chroma);
  // libheif leaves nclx out by default (for macOS's decoder), unless it is asked for.
  const std::unique_ptr<heif_encoding_options, EncodingOptionsFree> options(
      heif_encoding_options_alloc());
  const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(heif_nclx_color_profile_alloc());
  if (!options || !nclx) return std::nullopt;
  if (settings.primaries != 0 || settings.transfer != 0) {
    nclx->color_primaries = static_cast<heif_color_primaries>(settings.primaries);
    nclx->transfer_characteristics = static_cast<heif_transfer_characteristics>(settings.transfer);
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    // The image's for its primaries and transfer, the options' for the matrix.
    if (heif_image_set_nclx_color_profile(raw, nclx.get()).code != heif_error_Ok)
      return std::nullopt;
    options->output_nclx_profile = nclx.get();
    options->macOS_compatibility_workaround_no_nclx_profile = 0;
  }
  if (heif_context_encode_image(context.get(), raw, rawEncoder, options.get(), nullptr).code !=
      heif_error_Ok)
    return std::nullopt;
  Bytes file;
  heif_writer writer{1, Append};
  if (heif_context_write(context.get(), &writer, &file).code != heif_error_Ok) return std::nullopt;
  return ReadTileFile(file);
}

// --- writing the grid file

// `value` in `bytes` bytes, big endian; bytes past the eighth are zeros.
void Put(Bytes& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i)
    out.push_back(i >= 8 ? 0 : static_cast<uint8_t>(value >> (8 * i)));
}
// Byte by byte: GCC's overflow warnings misread an insert of a few bytes.
void Put(Bytes& out, std::string_view text) {
  for (const char c : text) out.push_back(static_cast<uint8_t>(c));
}
void Put(Bytes& out, const Bytes& bytes) {
  out.reserve(out.size() + bytes.size());
  for (const uint8_t b : bytes) out.push_back(b);
}
Bytes MakeBox(std::string_view type, const Bytes& payload) {
  Bytes box;
  Put(box, payload.size() + 8, 4);
  Put(box, type);
  Put(box, payload);
  return box;
}
Bytes FullBox(std::string_view type, int version, uint32_t flags, const Bytes& payload) {
  Bytes body;
  Put(body, version, 1);
  Put(body, flags, 3);
  Put(body, payload);
  return MakeBox(type, body);
}
Bytes Ispe(int width, int height) {
  Bytes p;
  Put(p, width, 4);
  Put(p, height, 4);
  return FullBox("ispe", 0, 0, p);
}

struct Item {
  uint32_t id;
  std::string_view type;
  bool hidden;
  Bytes data;
  std::vector<uint16_t> properties;  // indices into ipco, from 1
};

}  // namespace

std::vector<uint8_t> Encode(const uint8_t* rgba, int width, int height, bool alpha,
                            const Settings& settings) {
  if (width <= 0 || height <= 0 || settings.tile < 64 || width > 65535 || height > 65535) return {};
  const int columns = (width + settings.tile - 1) / settings.tile;
  const int rows = (height + settings.tile - 1) / settings.tile;
  std::vector<TileFile> tiles;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      std::optional<TileFile> tile =
          EncodeTile(rgba, width, height, alpha, c * settings.tile, r * settings.tile, settings);
      if (!tile || (alpha && !tile->alpha)) return {};
      tiles.push_back(std::move(*tile));
    }

  // Properties: the sizes first, then each tile's own boxes.
  std::vector<Bytes> ipco = {Ispe(width, height), Ispe(settings.tile, settings.tile)};
  constexpr uint16_t kGridSize = 1, kTileSize = 2;
  auto property = [&](const Bytes& box) {
    for (size_t i = 0; i < ipco.size(); ++i)
      if (ipco[i] == box) return static_cast<uint16_t>(i + 1);
    ipco.push_back(box);
    return static_cast<uint16_t>(ipco.size());
  };
  Bytes grid;  // ImageGrid: version, flags (16-bit sizes), rows and columns less one, size
  Put(grid, 0, 1);
  Put(grid, 0, 1);
  Put(grid, rows - 1, 1);
  Put(grid, columns - 1, 1);
  Put(grid, width, 2);
  Put(grid, height, 2);

  std::vector<Item> items;
  const uint32_t gridId = 1, alphaGridId = 2;
  uint32_t next = 3;
  items.push_back({gridId, "grid", false, grid, {kGridSize}});
  std::vector<uint32_t> colourTiles, alphaTiles;
  for (const TileFile& tile : tiles) {
    Item item{next++, "hvc1", true, tile.colour.data, {kTileSize}};
    for (const Bytes& box : tile.colour.properties) {
      item.properties.push_back(property(box));
      // The colour description belongs to the grid as well: libheif reads it there.
      if (std::string_view(reinterpret_cast<const char*>(box.data() + 4), 4) == "colr" &&
          items[0].properties.size() == 1)
        items[0].properties.push_back(property(box));
    }
    colourTiles.push_back(item.id);
    items.push_back(std::move(item));
  }
  if (alpha) {
    Item alphaGrid{alphaGridId, "grid", false, grid, {kGridSize}};
    for (const TileFile& tile : tiles) {
      Item item{next++, "hvc1", true, tile.alpha->data, {kTileSize}};
      for (const Bytes& box : tile.alpha->properties) {
        item.properties.push_back(property(box));
        if (std::string_view(reinterpret_cast<const char*>(box.data() + 4), 4) == "auxC" &&
            alphaGrid.properties.size() == 1)
          alphaGrid.properties.push_back(property(box));
      }
      alphaTiles.push_back(item.id);
      items.push_back(std::move(item));
    }
    items.push_back(std::move(alphaGrid));
  }

  Bytes ftypPayload;
  Put(ftypPayload, "heic");
  Put(ftypPayload, 0, 4);
  Put(ftypPayload, "mif1heicmiaf");
  const Bytes ftyp = MakeBox("ftyp", ftypPayload);

  // The meta box, with the items' data at `dataStart` in the file onwards.
  auto metaBox = [&](uint64_t dataStart) {
    Bytes hdlr;
    Put(hdlr, 0, 4);
    Put(hdlr, "pict");
    Put(hdlr, 0, 12);
    Put(hdlr, 0, 1);
    Bytes pitm;
    Put(pitm, gridId, 2);
    Bytes iloc;
    Put(iloc, 0x44, 1);  // offsets and lengths of four bytes
    Put(iloc, 0x00, 1);  // no base offset
    Put(iloc, items.size(), 2);
    uint64_t offset = dataStart;
    for (const Item& item : items) {
      Put(iloc, item.id, 2);
      Put(iloc, 0, 2);  // this file
      Put(iloc, 1, 2);
      Put(iloc, offset, 4);
      Put(iloc, item.data.size(), 4);
      offset += item.data.size();
    }
    Bytes iinf;
    Put(iinf, items.size(), 2);
    for (const Item& item : items) {
      Bytes infe;
      Put(infe, item.id, 2);
      Put(infe, 0, 2);
      Put(infe, item.type);
      Put(infe, 0, 1);
      Put(iinf, FullBox("infe", 2, item.hidden ? 1 : 0, infe));
    }
    Bytes iref;
    auto reference = [&](std::string_view type, uint32_t from, const std::vector<uint32_t>& to) {
      Bytes r;
      Put(r, from, 2);
      Put(r, to.size(), 2);
      for (const uint32_t id : to) Put(r, id, 2);
      Put(iref, MakeBox(type, r));
    };
    reference("dimg", gridId, colourTiles);
    if (alpha) {
      reference("dimg", alphaGridId, alphaTiles);
      reference("auxl", alphaGridId, {gridId});
    }
    Bytes ipcoPayload;
    for (const Bytes& box : ipco) Put(ipcoPayload, box);
    Bytes ipma;
    Put(ipma, items.size(), 4);
    for (const Item& item : items) {
      Put(ipma, item.id, 2);
      Put(ipma, item.properties.size(), 1);
      for (const uint16_t index : item.properties) Put(ipma, 0x8000u | index, 2);
    }
    Bytes iprp = MakeBox("ipco", ipcoPayload);
    Put(iprp, FullBox("ipma", 0, 1, ipma));
    Bytes meta;
    Put(meta, FullBox("hdlr", 0, 0, hdlr));
    Put(meta, FullBox("pitm", 0, 0, pitm));
    Put(meta, FullBox("iloc", 0, 0, iloc));
    Put(meta, FullBox("iinf", 0, 0, iinf));
    Put(meta, FullBox("iref", 0, 0, iref));
    Put(meta, MakeBox("iprp", iprp));
    return FullBox("meta", 0, 0, meta);
  };
  const size_t metaSize = metaBox(0).size();
  Bytes file = ftyp;
  Put(file, metaBox(ftyp.size() + metaSize + 8));
  Bytes mdat;
  for (const Item& item : items) Put(mdat, item.data);
  Put(file, MakeBox("mdat", mdat));
  return file;
}

}  // namespace heic_grid
