// The stored form of the vector objects, "VXV1" to "VXV4": the measuring
// scale, a table of bitmap slots (PNG, or BMP in the two oldest versions)
// and the object records (zlib-compressed from version 3 on). Version 4 is
// written; every version is read.
//
// The reader trusts nothing: every count and length is checked against
// what is left of the stream (or of the inflated section), nesting of
// frames is bounded, every enumeration byte must be one of its values, a
// face name must end inside its 32 bytes, an embedded picture must end
// exactly where its own structure says and may not claim more pixels than
// its compressed data can hold. Anything wrong raises EInvalidGraphic with
// the text "unrecognized VXV stream"; nothing is handed out half-read.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/graphics/Bitmap.h>
#include <vexora/vect/VectObjects.h>

namespace vx {

extern const char* const kVXVErrorText;  // "unrecognized VXV stream"

// One bitmap slot as stored: the number of objects using it and, when that
// is above 0, its picture.
struct TVXVStoredSlot {
  int32_t Count = 0;
  std::unique_ptr<TBitmap> Bitmap;
};

// One object as read: its record (child list empty) and the position in
// the block's object list of the frame holding it (−1: the root).
struct TVXVStoredObject {
  TVXVObject Record;
  int Parent = -1;
};

struct TVXVBlock {
  int Version = 4;
  double Scale = 1.0;
  int32_t StoredCount = 0;  // M as stored
  std::vector<TVXVStoredSlot> Slots;
  std::vector<TVXVStoredObject> Objects;  // depth first, parents before children
};

// What the writer is given: an object and how many of the items that follow
// it (depth first) are its direct children.
struct TVXVWriteItem {
  const TVXVObject* Object = nullptr;
  int ChildCount = 0;
};

// Bounds of the reader.
constexpr int kVXVMaxNesting = 256;
constexpr size_t kVXVMaxInflated = size_t(32) << 20;

namespace algo {

// Reads one block at the stream position. For versions 3–4 the position
// afterwards is just past the compressed section.
void ReadVXVBlock(TStream* Stream, TVXVBlock& Block);

// Writes a version-4 block at the stream position: the slots (a null bitmap
// or a count of 0 or less writes only the count) and the items. Count is
// the object count stored in the block.
void WriteVXVBlock(TStream* Stream, double Scale, const std::vector<std::pair<const TBitmap*, int32_t>>& Slots,
                   const std::vector<TVXVWriteItem>& Items, int32_t Count);

}  // namespace algo
}  // namespace vx
