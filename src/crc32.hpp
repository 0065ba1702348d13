// CRC-32 as ZIP computes it (the reflected polynomial 0xEDB88320): every
// byte of a stored entry passes through it, so on x86-64 it folds 64 bytes
// at a time with carry-less multiplication, where the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 of the n bytes at p following the bytes whose CRC-32 is `crc`
// (0 to start).
std::uint32_t crc32_of(std::uint32_t crc, const unsigned char* p, std::size_t n);
