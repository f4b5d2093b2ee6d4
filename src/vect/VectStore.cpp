// The vector view's side of the stored form: which slots and records go
// into a block, and rebuilding the objects from one.
#include <functional>

#include <vexora/imaging/Primitives.h>
#include <vexora/vect/DxfImport.h>
#include <vexora/vect/VexoraVect.h>
#include <vexora/vect/VxvStream.h>

namespace vx {

void TVexoraVect::SaveToStreamVXV(TStream* Stream) {
  PackBMP();
  std::vector<std::pair<const TBitmap*, int32_t>> slots;
  for (size_t i = 0; i < FStore.size(); ++i) {
    // A reference held only by the template is not counted.
    int c = FStore[i].RefCount - (static_cast<int>(i) == FTemplate.BitmapIndex ? 1 : 0);
    slots.emplace_back(FStore[i].Bitmap.get(), c);
  }
  std::vector<TVXVWriteItem> items;
  std::function<void(const TVXVObject&, int)> walk = [&](const TVXVObject& f, int depth) {
    if (depth >= kVXVMaxNesting) return;
    for (int32_t c : f.Children) {
      const TVXVObject* o = Rec(c);
      if (!o || c < 0) continue;
      size_t at = items.size();
      items.push_back(TVXVWriteItem{o, 0});
      // Frames moved under deep frames may reach past what a block holds:
      // those write no children, so the counts always match what follows.
      if (o->Kind == vxkFRAME && depth + 1 < kVXVMaxNesting) {
        int n = 0;
        for (int32_t k : o->Children)
          if (k >= 0 && k != c && Rec(k)) ++n;
        items[at].ChildCount = n;
        walk(*o, depth + 1);
      }
    }
  };
  walk(FRoot, 0);
  algo::WriteVXVBlock(Stream, FScale, slots, items, static_cast<int32_t>(items.size()));
}

void TVexoraVect::LoadFromStreamVXV(TStream* Stream) {
  bool share = FShareBitmaps;
  FShareBitmaps = true;
  std::unique_ptr<TBitmap> tpl;
  if (TBitmap* b = GetBitmap(FTemplate.BitmapIndex)) {
    tpl = std::make_unique<TBitmap>();
    algo::CopyBitmap(b, tpl.get());
  }
  ReleaseSlot(FTemplate.BitmapIndex);
  RemoveAllObjects();
  auto finish = [&] {
    FShareBitmaps = share;
    if (tpl) SetObjBitmap(kObjTemplate, tpl.get());
    // Pictures no object refers to are not kept.
    for (auto& s : FStore)
      if (s.RefCount <= 0) s.Bitmap.reset(), s.RefCount = 0;
    Update();
  };
  TVXVBlock block;
  try {
    algo::ReadVXVBlock(Stream, block);
  } catch (...) {
    finish();
    throw;
  }
  SetScale(block.Scale);
  FStore.clear();
  for (auto& s : block.Slots) FStore.push_back(TVXVBitmapSlot{std::move(s.Bitmap), 0});
  std::vector<int> index(block.Objects.size(), kObjNone);
  for (size_t i = 0; i < block.Objects.size(); ++i) {
    const TVXVStoredObject& o = block.Objects[i];
    int parent = o.Parent < 0 ? kObjRoot : index[static_cast<size_t>(o.Parent)];
    index[i] = AddVObject(parent, o.Record);
  }
  finish();
}

void TVexoraVect::SaveToFileVXV(const std::string& FileName) {
  TFileStream f(FileName, fmCreate);
  SaveToStreamVXV(&f);
}

void TVexoraVect::LoadFromFileVXV(const std::string& FileName) {
  TFileStream f(FileName, fmOpenRead);
  LoadFromStreamVXV(&f);
}

void TVexoraVect::ImportDXF(const std::string& FileName) {
  std::string text;
  {
    TFileStream f(FileName, fmOpenRead);
    int64_t n = f.Size();
    if (n < 0 || n > (int64_t(1) << 31)) throw EReadError(FileName + ": too large for a drawing");
    text.resize(static_cast<size_t>(n));
    f.ReadBuffer(text.data(), n);
  }
  TDXFImport imp;
  algo::ImportDXFText(text, Bitmap()->Width(), Bitmap()->Height(), FTemplate, imp);
  for (const TVXVObject& o : imp.Objects) AddVObject(kObjRoot, o);
  Update();
  if (!imp.ConversionError.empty()) throw EConvertError(imp.ConversionError);
}

}  // namespace vx
