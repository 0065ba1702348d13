// CRC-32 as ZIP computes it (the reflected polynomial 0xEDB88320): every
// byte of a stored entry passes through it, so on x86-64 it folds 64 bytes
// at a time with carry-less multiplication, where the processor has it
// (with AVX's instructions where it has those too).
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 of the n bytes at p following the bytes whose CRC-32 is `crc`
// (0 to start).
std::uint32_t crc32_of(std::uint32_t crc, const unsigned char* p, std::size_t n);

// The same by one form, where the processor has it (else by zlib's or the
// tables): for the tests, which check each form on a processor that would
// pick another. `table`: quorl's own eight tables, as where there is no
// zlib (the browser page).
enum class crc32_form { table = 0, sse = 1, avx = 2, best = 3 };
std::uint32_t crc32_by(crc32_form form, std::uint32_t crc, const unsigned char* p, std::size_t n);
