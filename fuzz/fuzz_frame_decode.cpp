// Parses arbitrary bytes as a box file: frames in a row into a keystore, stopping at the first
// bad frame or decoding error, as opening a box does. Every decoded frame must re-encode to a
// frame that reads back equal.
//
// The first input byte picks the mode. Even: the rest is the file as it is. Odd: the rest is a
// run of frame bodies, each a length byte n and n body bytes, which the harness seals with their
// length field and a correct CRC, so that mutations reach the key and value decoders instead of
// stopping at the CRC check.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "boxwell/binary/binary_reader.h"
#include "boxwell/binary/binary_writer.h"
#include "boxwell/box/keystore.h"
#include "boxwell/crypto/crc32.h"
#include "boxwell/util/boxwell_error.h"
#include "fuzz_record.h"

using namespace boxwell;

namespace {

void checkRoundTrip(const Frame& frame, const TypeRegistry& registry) {
  BinaryWriter writer(registry);
  const std::uint32_t length = writer.writeFrame(frame);
  BinaryReader reader(writer.toBytes(), registry);
  const std::optional<Frame> back = reader.readFrame(0);
  if (!back || back->length != length || back->deleted != frame.deleted || !(back->key == frame.key)) {
    std::abort();
  }
  BinaryWriter again(registry);
  again.writeFrame(*back);
  const auto a = writer.toBytes();
  const auto b = again.toBytes();
  if (a.size() != b.size() || !std::equal(a.begin(), a.end(), b.begin())) std::abort();
}

std::vector<std::uint8_t> sealBodies(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file;
  std::size_t i = 0;
  while (i < size) {
    const std::size_t wanted = data[i];
    ++i;
    const std::size_t n = std::min(wanted, size - i);
    const std::size_t start = file.size();
    const std::uint32_t length = static_cast<std::uint32_t>(n + 8);
    for (int k = 0; k < 4; ++k) file.push_back(static_cast<std::uint8_t>(length >> (8 * k)));
    file.insert(file.end(), data + i, data + i + n);
    const std::uint32_t crc = Crc32::compute(file, start, n + 4);
    for (int k = 0; k < 4; ++k) file.push_back(static_cast<std::uint8_t>(crc >> (8 * k)));
    i += n;
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const TypeRegistry& registry = fuzz::fuzzRegistry();
  std::vector<std::uint8_t> file;
  if (data[0] & 1) {
    file = sealBodies(data + 1, size - 1);
  } else {
    file.assign(data + 1, data + size);
  }
  Keystore keystore(nullptr, nullptr);
  BinaryReader reader(file, registry);
  try {
    while (reader.availableBytes() > 0) {
      const std::size_t at = reader.usedBytes();
      std::optional<Frame> frame = reader.readFrame(static_cast<std::int64_t>(at));
      if (!frame) break;
      if (reader.usedBytes() != at + *frame->length) std::abort();
      checkRoundTrip(*frame, registry);
      keystore.insert(std::make_shared<Frame>(std::move(*frame)), false);
    }
  } catch (const BoxwellError&) {
  }
  if (keystore.length() > file.size()) std::abort();
  return 0;
}
