/*
 * Moves the 90 kHz clock values inside MPEG transport stream bytes by a fixed number of ticks, in
 * place. shift_transport_timestamps walks the buffer in 188-byte steps and hands each packet that
 * starts with the 0x47 sync byte to shift_packet. That function finds the adaptation field clock
 * references and the PES header timestamps and rewrites them through the two bit-packing helpers.
 * Both helpers add ticks with wrapped, so values stay within 33 bits.
 */
#include "live_segment.hpp"

#include <cstddef>

namespace noralux::service {

namespace {
constexpr std::size_t kPacket = 188;
constexpr std::uint64_t kClockWrap = std::uint64_t{1} << 33;
// The media clock runs at 90 kHz, so one millisecond is 90 ticks.
constexpr std::int64_t kTicksPerMs = 90;

// The remainder is taken first and the wrap added, so negative ticks also give a non-negative
// shift. Example: ticks -1 gives a shift of 2^33-1, and (value + 2^33 - 1) mod 2^33 is value - 1.
std::uint64_t wrapped(std::uint64_t value, std::int64_t ticks) {
  const auto shift = static_cast<std::uint64_t>(ticks % static_cast<std::int64_t>(kClockWrap) +
                                                static_cast<std::int64_t>(kClockWrap));
  return (value + shift) % kClockWrap;
}

std::uint8_t byte_at(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

// A 33-bit clock reference base in six bytes: base, 6 reserved bits, 9-bit extension.
void shift_clock_reference(std::string& bytes, std::size_t at, std::int64_t ticks) {
  std::uint64_t base = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    base = (base << 8) | byte_at(bytes, at + i);
  }
  // 32 bits come from the first four bytes and the 33rd from the top bit of the fifth.
  base = (base << 1) | (byte_at(bytes, at + 4) >> 7);
  base = wrapped(base, ticks);
  bytes[at] = static_cast<char>(base >> 25);
  bytes[at + 1] = static_cast<char>(base >> 17);
  bytes[at + 2] = static_cast<char>(base >> 9);
  bytes[at + 3] = static_cast<char>(base >> 1);
  // Keeps the low 7 bits of the fifth byte and leaves the sixth untouched, so the reserved bits
  // and the 9-bit extension are unchanged.
  bytes[at + 4] = static_cast<char>(((base & 1) << 7) | (byte_at(bytes, at + 4) & 0x7F));
}

// A PES timestamp in five bytes: a 4-bit prefix, then 3, 15 and 15 bits, each
// followed by a marker bit.
void shift_pes_timestamp(std::string& bytes, std::size_t at, std::int64_t ticks) {
  // Bits 32 to 30 sit in bits 3 to 1 of the first byte.
  std::uint64_t value = (static_cast<std::uint64_t>(byte_at(bytes, at) >> 1) & 0x07) << 30;
  value |= static_cast<std::uint64_t>(byte_at(bytes, at + 1)) << 22;
  value |= static_cast<std::uint64_t>(byte_at(bytes, at + 2) >> 1) << 15;
  value |= static_cast<std::uint64_t>(byte_at(bytes, at + 3)) << 7;
  value |= static_cast<std::uint64_t>(byte_at(bytes, at + 4) >> 1);
  value = wrapped(value, ticks);
  // The 0xF1 mask keeps the prefix and the first marker bit. Marker bits in the other bytes are
  // written as 1.
  bytes[at] = static_cast<char>((byte_at(bytes, at) & 0xF1) | ((value >> 29) & 0x0E));
  bytes[at + 1] = static_cast<char>(value >> 22);
  bytes[at + 2] = static_cast<char>(((value >> 14) & 0xFE) | 1);
  bytes[at + 3] = static_cast<char>(value >> 7);
  bytes[at + 4] = static_cast<char>(((value << 1) & 0xFE) | 1);
}

// Stream ids whose PES packets carry the optional header with the timestamps.
bool has_pes_header(std::uint8_t stream_id) {
  switch (stream_id) {
    case 0xBC:  // program stream map
    case 0xBE:  // padding
    case 0xBF:  // private stream 2
    case 0xF0:  // ECM
    case 0xF1:  // EMM
    case 0xF2:  // DSM-CC
    case 0xF8:  // H.222.1 type E
    case 0xFF:  // program stream directory
      return false;
    default:
      // Ids below 0xBC are not PES stream ids and get no header.
      return stream_id >= 0xBC;
  }
}

void shift_packet(std::string& bytes, std::size_t packet, std::int64_t ticks) {
  const auto end = packet + kPacket;
  const bool payload_start = (byte_at(bytes, packet + 1) & 0x40) != 0;
  // In the adaptation field control bits, 0x02 means an adaptation field is present and 0x01 means
  // a payload is present.
  const auto control = (byte_at(bytes, packet + 3) >> 4) & 0x03;
  auto payload = packet + 4;
  if ((control & 0x02) != 0) {
    const std::size_t length = byte_at(bytes, packet + 4);
    payload = packet + 5 + length;
    // An adaptation field that claims to run past the packet makes the whole packet be skipped,
    // payload included.
    if (payload > end) {
      return;
    }
    if (length > 0) {
      const auto flags = byte_at(bytes, packet + 5);
      auto field = packet + 6;
      // The flag bits 0x10 and 0x08 announce the PCR and OPCR. The OPCR follows the PCR when both
      // are present, so `field` moves past the PCR first.
      if ((flags & 0x10) != 0 && field + 6 <= payload) {  // PCR
        shift_clock_reference(bytes, field, ticks);
        field += 6;
      }
      if ((flags & 0x08) != 0 && field + 6 <= payload) {  // OPCR
        shift_clock_reference(bytes, field, ticks);
      }
    }
  }
  // PES headers appear only in packets that start a payload unit, and need 9 bytes for the fixed
  // header.
  if (!payload_start || (control & 0x01) == 0 || payload + 9 > end) {
    return;
  }
  // The payload must begin with the 00 00 01 start code, carry a stream id with a header, and have
  // '10' in the top bits of byte 6 to mark the optional header.
  if (byte_at(bytes, payload) != 0 || byte_at(bytes, payload + 1) != 0 ||
      byte_at(bytes, payload + 2) != 1 || !has_pes_header(byte_at(bytes, payload + 3)) ||
      (byte_at(bytes, payload + 6) & 0xC0) != 0x80) {
    return;
  }
  // The top two bits of byte 7 give the timestamp flags: 2 means a PTS only at offset 9, and 3
  // means a PTS and then a DTS at offset 14.
  const auto timestamps = byte_at(bytes, payload + 7) >> 6;
  if (timestamps >= 2 && payload + 14 <= end) {
    shift_pes_timestamp(bytes, payload + 9, ticks);
  }
  if (timestamps == 3 && payload + 19 <= end) {
    shift_pes_timestamp(bytes, payload + 14, ticks);
  }
}
}  // namespace

std::int64_t live_timestamp_shift(const LiveLoop& loop, std::int64_t sequence) {
  if (loop.segment_count <= 0 || sequence < 0) {
    return 0;
  }
  // Counts only whole passes. Example: 30 files of 2000 ms and sequence 65 gives 2 passes, so 2 *
  // 30 * 2000 * 90 = 10,800,000 ticks. Every sequence in the first pass gets 0.
  return sequence / loop.segment_count * loop.segment_count * loop.segment_ms * kTicksPerMs;
}

void shift_transport_timestamps(std::string& bytes, std::int64_t ticks) {
  // Any shift that is a multiple of 2^33, zero included, would leave every value as it is, so the
  // buffer is not walked at all.
  if (ticks % static_cast<std::int64_t>(kClockWrap) == 0) {
    return;
  }
  for (std::size_t packet = 0; packet + kPacket <= bytes.size(); packet += kPacket) {
    if (byte_at(bytes, packet) == 0x47) {
      shift_packet(bytes, packet, ticks);
    }
  }
}

}  // namespace noralux::service
