// Records of plain (16-bit) metafiles.
#include <vexora/platform/graphics/MetafilePlayer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vx::mf_detail {

// ------------------------------------------------------------- plain WMF

void PlayWmfRecord(Player& P, uint16_t fn, const Rec& r) {
  auto pts16 = [&](size_t off, size_t n) {
    std::vector<PtD> v;
    if (!r.Has(off, n * 4)) return v;
    v.reserve(n);
    for (size_t i = 0; i < n; ++i) v.push_back(PtD{static_cast<double>(r.S(off + 4 * i)), static_cast<double>(r.S(off + 4 * i + 2))});
    return v;
  };
  switch (fn) {
    case 0x0201: P.S.BkColor = ColorRef(r.D(0)); break;
    case 0x0102: P.S.BkOpaque = r.W(0) == 2; break;
    case 0x0103: P.S.MapMode = r.W(0); break;
    case 0x0104: P.S.Rop2 = r.W(0); break;
    case 0x0106: P.S.PolyFill = r.W(0); break;
    case 0x0107: P.S.StretchMode = r.W(0); break;
    case 0x0209: P.S.TextColor = ColorRef(r.D(0)); break;
    case 0x012E: P.S.TextAlign = r.W(0); break;
    case 0x020B: P.S.WinOrgY = r.S(0); P.S.WinOrgX = r.S(2); break;
    case 0x020C: P.S.WinExtY = r.S(0); P.S.WinExtX = r.S(2); break;
    case 0x020F: P.S.WinOrgY += r.S(0); P.S.WinOrgX += r.S(2); break;
    case 0x0410: {  // scale window extent: yDenom, yNum, xDenom, xNum
      int yd = r.S(0), yn = r.S(2), xd = r.S(4), xn = r.S(6);
      if (xd != 0) P.S.WinExtX = P.S.WinExtX * xn / xd;
      if (yd != 0) P.S.WinExtY = P.S.WinExtY * yn / yd;
      break;
    }
    case 0x0214: P.MoveTo(r.S(2), r.S(0)); break;
    case 0x0213: P.LineTo(r.S(2), r.S(0)); break;
    case 0x0415:
    case 0x0416: {  // exclude / intersect clip rectangle: bottom, right, top, left
      TRect d = P.MapRectI(r.S(6), r.S(4), r.S(2), r.S(0));
      P.ClipCombine(TRegion::FromRect(IntersectRect(d, P.Dest)), fn == 0x0416 ? 1 : 4);
      break;
    }
    case 0x0220: {  // offset clip region
      if (P.S.Clip) {
        double sx, sy;
        bool al;
        P.Scale(sx, sy, al);
        P.S.Clip->Offset(ToPix(r.S(2) * sx), ToPix(r.S(0) * sy));
        P.ApplyClip();
      }
      break;
    }
    case 0x0418: P.Shape(1, r.S(6), r.S(4), r.S(2), r.S(0)); break;
    case 0x041B: P.Shape(0, r.S(6), r.S(4), r.S(2), r.S(0)); break;
    case 0x061C: P.Shape(2, r.S(10), r.S(8), r.S(6), r.S(4), r.S(2), r.S(0)); break;
    case 0x0817:
    case 0x0830:
    case 0x081A: {
      int kind = fn == 0x0817 ? 0 : fn == 0x0830 ? 1 : 2;
      P.ArcShape(kind, r.S(14), r.S(12), r.S(10), r.S(8), r.S(6), r.S(4), r.S(2), r.S(0));
      break;
    }
    case 0x041F: {  // set pixel: colour, y, x
      TPoint p = P.MapI(r.S(6), r.S(4));
      P.C.SetPixels(p.X, p.Y, ColorRef(r.D(0)));
      break;
    }
    case 0x0324:
    case 0x0325: {
      size_t n = r.W(0);
      auto v = pts16(2, n);
      if (v.size() != n || n == 0) break;
      if (fn == 0x0324) P.Polygons({v});
      else P.Polylines({v});
      break;
    }
    case 0x0538: {
      size_t np = r.W(0);
      if (!r.Has(2, np * 2)) break;
      std::vector<std::vector<PtD>> polys;
      size_t off = 2 + np * 2;
      for (size_t i = 0; i < np; ++i) {
        size_t n = r.W(2 + 2 * i);
        auto v = pts16(off, n);
        if (v.size() != n) return;
        off += n * 4;
        polys.push_back(std::move(v));
      }
      P.Polygons(polys);
      break;
    }
    case 0x0521: {  // text out: count, string, y, x
      size_t n = r.W(0);
      size_t padded = (n + 1) & ~size_t(1);
      if (!r.Has(2, padded + 4)) break;
      P.Text(r.S(2 + padded + 2), r.S(2 + padded), Latin1(r.p + 2, n), nullptr, 0, nullptr);
      break;
    }
    case 0x0A32: {  // ext text out: y, x, count, options, [rect], string, [dx]
      double y = r.S(0), x = r.S(2);
      size_t n = r.W(4);
      unsigned opt = r.W(6);
      size_t off = 8;
      double rc[4];
      bool hasRect = (opt & 6) != 0;
      if (hasRect) {
        if (!r.Has(off, 8)) break;
        rc[0] = r.S(off); rc[1] = r.S(off + 2); rc[2] = r.S(off + 4); rc[3] = r.S(off + 6);
        off += 8;
      }
      if (!r.Has(off, n)) break;
      std::u32string s = Latin1(r.p + off, n);
      size_t dxOff = off + ((n + 1) & ~size_t(1));
      std::vector<double> dx;
      if (r.Has(dxOff, n * 2))
        for (size_t i = 0; i < n; ++i) dx.push_back(r.S(dxOff + 2 * i));
      if (opt & 0x10) s.clear();  // glyph indices: see the enhanced record
      P.Text(x, y, s, dx.empty() ? nullptr : &dx, opt, hasRect ? rc : nullptr);
      break;
    }
    case 0x02FA: {  // pen: style, width (x, y), colour
      Obj o;
      o.K = Obj::Pen;
      o.P.Style = r.W(0);
      o.P.Width = r.S(2);
      o.P.Color = ColorRef(r.D(6));
      o.P.Cosmetic = o.P.Width <= 0;
      P.AddObject(o);
      break;
    }
    case 0x02FC: {  // brush: style, colour, hatch
      Obj o;
      o.K = Obj::Brush;
      o.B.Style = r.W(0);
      o.B.Color = ColorRef(r.D(2));
      o.B.Hatch = r.W(6);
      if (o.B.Style == 3 || o.B.Style > 6) o.B.Style = 0;
      P.AddObject(o);
      break;
    }
    case 0x02FB: {
      Obj o;
      o.K = Obj::Font;
      o.F.Height = r.S(0);
      o.F.Escapement = r.S(4);
      o.F.Weight = r.S(8);
      o.F.Italic = r.Has(10, 1) && r.p[10];
      o.F.Underline = r.Has(11, 1) && r.p[11];
      o.F.Strike = r.Has(12, 1) && r.p[12];
      std::string face;
      for (size_t i = 18; i < r.n && i < 18 + 32 && r.p[i]; ++i) face.push_back(static_cast<char>(r.p[i]));
      o.F.Face = face;
      P.AddObject(o);
      break;
    }
    case 0x0142:
    case 0x01F9: {  // pattern brushes: drawn as a mid-grey solid brush
      Obj o;
      o.K = Obj::Brush;
      o.B.Style = 0;
      o.B.Color = 0x808080;
      P.AddObject(o);
      break;
    }
    case 0x00F7:
    case 0x06FF: {  // palettes and regions take a slot
      Obj o;
      o.K = Obj::Other;
      P.AddObject(o);
      break;
    }
    case 0x012D: P.Select(r.W(0)); break;
    case 0x01F0: P.Delete(r.W(0)); break;
    case 0x001E: P.Save(); break;
    case 0x0127: P.Restore(r.S(0)); break;
    case 0x0B41:
    case 0x0F43:
    case 0x0940: {
      // Stretched and plain device-independent bitmaps.
      uint32_t rop = r.D(0);
      size_t off;
      double hs, ws, ys, xs, hd, wd, yd, xd;
      bool fromBottom = false;
      if (fn == 0x0F43) {  // rop, usage, srcH, srcW, ySrc, xSrc, dstH, dstW, yDst, xDst, DIB
        hs = r.S(6); ws = r.S(8); ys = r.S(10); xs = r.S(12);
        hd = r.S(14); wd = r.S(16); yd = r.S(18); xd = r.S(20);
        off = 22;
        fromBottom = true;
      } else if (fn == 0x0B41) {  // rop, srcH, srcW, ySrc, xSrc, dstH, dstW, yDst, xDst, DIB
        hs = r.S(4); ws = r.S(6); ys = r.S(8); xs = r.S(10);
        hd = r.S(12); wd = r.S(14); yd = r.S(16); xd = r.S(18);
        off = 20;
        if (r.n == 22) {  // no bitmap: a reserved word, then the destination
          P.Pat(r.S(20), r.S(18), r.S(16), r.S(14), rop);
          break;
        }
      } else {  // rop, ySrc, xSrc, height, width, yDst, xDst, DIB
        ys = r.S(4); xs = r.S(6); hd = hs = r.S(8); wd = ws = r.S(10); yd = r.S(12); xd = r.S(14);
        off = 16;
        if (r.n == 18) { P.Pat(r.S(16), r.S(14), r.S(10), r.S(8), rop); break; }
      }
      if (!r.Has(off, 12)) break;
      TPixelBlock blk;
      if (!PackedDibToBlock(r.p + off, r.n - off, blk)) break;
      P.Bitmap(xd, yd, wd, hd, blk, xs, ys, ws, hs, rop, fromBottom);
      break;
    }
    case 0x041D: {  // pattern blit: rop, height, width, y, x
      P.Pat(r.S(8), r.S(6), r.S(4), r.S(2), r.D(0));
      break;
    }
    default: break;  // palettes, escapes, viewport records and others: nothing to draw
  }
}


}  // namespace vx::mf_detail
