// Decodes one tagged value from arbitrary bytes. A decoded value must encode, and its encoding
// must be a fixed point: decoding and encoding it again gives the same bytes.
#include <cstdlib>
#include <vector>

#include "boxwell/binary/binary_reader.h"
#include "boxwell/binary/binary_writer.h"
#include "boxwell/util/boxwell_error.h"
#include "fuzz_record.h"

using namespace boxwell;

namespace {
std::vector<std::uint8_t> encode(const Value& v) {
  BinaryWriter writer(fuzz::fuzzRegistry());
  writer.write(v);
  auto bytes = writer.toBytes();
  return {bytes.begin(), bytes.end()};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TypeRegistry& registry = fuzz::fuzzRegistry();
  Value value;
  try {
    BinaryReader reader(std::span<const std::uint8_t>(data, size), registry);
    value = reader.read();
  } catch (const BoxwellError&) {
    return 0;
  }
  const std::vector<std::uint8_t> once = encode(value);
  BinaryReader again(once, registry);
  const Value second = again.read();
  if (again.availableBytes() != 0 || encode(second) != once) std::abort();
  return 0;
}
