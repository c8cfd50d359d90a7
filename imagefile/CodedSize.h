// The size a coded picture's own stream declares, which is the size its
// codec decodes, whatever the file's boxes around it say: an HEVC sequence
// parameter set's, an AV1 sequence header's largest frame.
#pragma once

#include <cstddef>
#include <cstdint>

// From an HEVC NAL unit (its two bytes of header first, emulation
// prevention still in), of which the first n bytes are given: false when it
// is no sequence parameter set or ends before its sizes. A conformance
// window that only trims the encoder's padding is taken off.
bool HevcSpsSize(const uint8_t* pNal, size_t n, uint64_t* pWidth, uint64_t* pHeight);

// From the payload of an AV1 sequence header OBU, of which the first n
// bytes are given: false when it ends before its sizes.
bool Av1SequenceSize(const uint8_t* pPayload, size_t n, uint64_t* pWidth, uint64_t* pHeight);

// The bytes of a sequence parameter set read up to its sizes, and of a
// sequence header: what the callers read of each, at most.
constexpr size_t kCodedHeaderBytes = 512;
