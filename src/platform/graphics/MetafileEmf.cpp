// Records of enhanced (32-bit) metafiles.
#include <vexora/platform/graphics/MetafilePlayer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vx::mf_detail {

// ----------------------------------------------------------- enhanced

void PlayEmfRecord(Player& P, uint32_t type, const Rec& r) {
  auto pts = [&](size_t off, size_t n, bool small) {
    std::vector<PtD> v;
    size_t sz = small ? 4 : 8;
    if (n > (SIZE_MAX / sz) || !r.Has(off, n * sz)) return v;
    v.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      if (small) v.push_back(PtD{static_cast<double>(r.S(off + 4 * i)), static_cast<double>(r.S(off + 4 * i + 2))});
      else v.push_back(PtD{static_cast<double>(r.L(off + 8 * i)), static_cast<double>(r.L(off + 8 * i + 4))});
    }
    return v;
  };
  switch (type) {
    case 2: case 85:  // poly-Bézier
    case 3: case 86:  // polygon
    case 4: case 87:  // polyline
    case 5: case 88:  // poly-Bézier from the current position
    case 6: case 89: {  // polyline from the current position
      bool small = type >= 85;
      uint32_t t = small ? type - 83 : type;
      size_t n = r.D(16);
      auto v = pts(20, n, small);
      if (v.size() != n || n == 0) break;
      if (t == 2) {
        if (n < 4) break;
        auto b = Bezier(v[0], v.data() + 1, (n - 1) / 3);
        b.insert(b.begin(), v[0]);
        P.Polylines({b});
      } else if (t == 3) {
        P.Polygons({v});
      } else if (t == 4) {
        P.Polylines({v});
      } else {
        std::vector<PtD> line;
        if (t == 5 && n < 3) break;
        if (t == 5) line = Bezier(P.S.Cur, v.data(), n / 3);
        else line = v;
        if (line.empty()) break;
        if (P.InPath) {
          if (P.Path.empty()) P.PathAdd({P.Map(P.S.Cur.x, P.S.Cur.y)}, false);
          P.PathAdd(P.MapPts(line), false, false);
        } else {
          line.insert(line.begin(), P.S.Cur);
          P.Polylines({line});
        }
        P.S.Cur = t == 5 ? v[(n / 3) * 3 - 1] : v.back();
      }
      break;
    }
    case 7: case 90:
    case 8: case 91: {  // poly-polyline / poly-polygon: bounds, count, total, counts, points
      bool small = type >= 90;
      size_t np = r.D(16), total = r.D(20);
      if (np == 0 || !r.Has(24, np * 4)) break;
      size_t sum = 0;
      for (size_t i = 0; i < np; ++i) sum += r.D(24 + 4 * i);
      if (sum != total) break;
      auto all = pts(24 + np * 4, total, small);
      if (all.size() != total) break;
      std::vector<std::vector<PtD>> polys;
      size_t k = 0;
      for (size_t i = 0; i < np; ++i) {
        size_t n = r.D(24 + 4 * i);
        polys.emplace_back(all.begin() + static_cast<ptrdiff_t>(k), all.begin() + static_cast<ptrdiff_t>(k + n));
        k += n;
      }
      if (type == 8 || type == 91) P.Polygons(polys);
      else P.Polylines(polys);
      break;
    }
    case 9: P.S.WinExtX = r.L(0); P.S.WinExtY = r.L(4); break;
    case 10: P.S.WinOrgX = r.L(0); P.S.WinOrgY = r.L(4); break;
    case 11: P.S.VpExtX = r.L(0); P.S.VpExtY = r.L(4); break;
    case 12: P.S.VpOrgX = r.L(0); P.S.VpOrgY = r.L(4); break;
    case 13: break;  // brush origin
    case 17: P.S.MapMode = static_cast<int>(r.D(0)); break;
    case 18: P.S.BkOpaque = r.D(0) == 2; break;
    case 19: P.S.PolyFill = static_cast<int>(r.D(0)); break;
    case 20: P.S.Rop2 = static_cast<int>(r.D(0)); break;
    case 21: P.S.StretchMode = static_cast<int>(r.D(0)); break;
    case 22: P.S.TextAlign = r.D(0); break;
    case 24: P.S.TextColor = ColorRef(r.D(0)); break;
    case 25: P.S.BkColor = ColorRef(r.D(0)); break;
    case 26: {  // offset clip region (logical)
      if (P.S.Clip) {
        double sx, sy;
        bool al;
        P.Scale(sx, sy, al);
        P.S.Clip->Offset(ToPix(r.L(0) * sx), ToPix(r.L(4) * sy));
        P.ApplyClip();
      }
      break;
    }
    case 27: P.MoveTo(r.L(0), r.L(4)); break;
    case 29:
    case 30: {
      TRect d = P.MapRectI(r.L(0), r.L(4), r.L(8), r.L(12));
      P.ClipCombine(TRegion::FromRect(IntersectRect(d, P.Dest)), type == 30 ? 1 : 4);
      break;
    }
    case 33: P.Save(); break;
    case 34: P.Restore(r.L(0)); break;
    case 35: {
      P.S.M11 = r.F(0); P.S.M12 = r.F(4); P.S.M21 = r.F(8); P.S.M22 = r.F(12); P.S.Dx = r.F(16); P.S.Dy = r.F(20);
      break;
    }
    case 36: {
      double a11 = r.F(0), a12 = r.F(4), a21 = r.F(8), a22 = r.F(12), adx = r.F(16), ady = r.F(20);
      uint32_t mode = r.D(24);
      DcState& s = P.S;
      if (mode == 1) { s.M11 = 1; s.M12 = 0; s.M21 = 0; s.M22 = 1; s.Dx = 0; s.Dy = 0; }
      else if (mode == 4) { s.M11 = a11; s.M12 = a12; s.M21 = a21; s.M22 = a22; s.Dx = adx; s.Dy = ady; }
      else if (mode == 2 || mode == 3) {
        // Left: given × current; right: current × given.
        double b11 = s.M11, b12 = s.M12, b21 = s.M21, b22 = s.M22, bdx = s.Dx, bdy = s.Dy;
        if (mode == 3) {
          std::swap(a11, b11); std::swap(a12, b12); std::swap(a21, b21); std::swap(a22, b22);
          std::swap(adx, bdx); std::swap(ady, bdy);
        }
        s.M11 = a11 * b11 + a12 * b21;
        s.M12 = a11 * b12 + a12 * b22;
        s.M21 = a21 * b11 + a22 * b21;
        s.M22 = a21 * b12 + a22 * b22;
        s.Dx = adx * b11 + ady * b21 + bdx;
        s.Dy = adx * b12 + ady * b22 + bdy;
      }
      break;
    }
    case 37: P.Select(r.D(0)); break;
    case 38: {  // pen: index, style, width (x, y), colour
      Obj o;
      o.K = Obj::Pen;
      o.P.Style = static_cast<int>(r.D(4));
      o.P.Width = r.L(8);
      o.P.Color = ColorRef(r.D(16));
      o.P.Cosmetic = o.P.Width <= 0;
      P.SetObject(r.D(0), o);
      break;
    }
    case 95: {  // extended pen: index, bitmap offsets, style, width, brush style, colour, hatch, ...
      Obj o;
      o.K = Obj::Pen;
      uint32_t st = r.D(20);
      o.P.Style = static_cast<int>(st & 0x0F);
      o.P.Width = r.D(24);
      o.P.Color = ColorRef(r.D(32));
      o.P.Cosmetic = (st & 0x000F0000u) == 0 || o.P.Width <= 0;
      if (o.P.Style == 7 || o.P.Style == 8) o.P.Style = 2;  // user styles and alternate look like dots
      P.SetObject(r.D(0), o);
      break;
    }
    case 39: {  // brush: index, style, colour, hatch
      Obj o;
      o.K = Obj::Brush;
      o.B.Style = static_cast<int>(r.D(4));
      o.B.Color = ColorRef(r.D(8));
      o.B.Hatch = static_cast<int>(r.D(12));
      if (o.B.Style != 1 && o.B.Style != 2) o.B.Style = 0;
      P.SetObject(r.D(0), o);
      break;
    }
    case 93:
    case 94: {  // pattern brushes: a mid-grey solid stand-in
      Obj o;
      o.K = Obj::Brush;
      o.B.Color = 0x808080;
      P.SetObject(r.D(0), o);
      break;
    }
    case 49: {
      Obj o;
      o.K = Obj::Other;
      P.SetObject(r.D(0), o);
      break;
    }
    case 82: {  // font: index, logical font with a UTF-16 face name
      Obj o;
      o.K = Obj::Font;
      o.F.Height = r.L(4);
      o.F.Escapement = r.L(12);
      o.F.Weight = r.L(20);
      o.F.Italic = r.Has(24, 1) && r.p[24];
      o.F.Underline = r.Has(25, 1) && r.p[25];
      o.F.Strike = r.Has(26, 1) && r.p[26];
      std::string face;
      for (size_t i = 0; i < 32 && r.Has(32 + 2 * i, 2); ++i) {
        uint16_t ch = r.W(32 + 2 * i);
        if (!ch) break;
        face.push_back(ch < 128 ? static_cast<char>(ch) : '?');
      }
      o.F.Face = face;
      P.SetObject(r.D(0), o);
      break;
    }
    case 40: P.Delete(r.D(0)); break;
    case 42: P.Shape(1, r.L(0), r.L(4), r.L(8), r.L(12)); break;
    case 43: P.Shape(0, r.L(0), r.L(4), r.L(8), r.L(12)); break;
    case 44: P.Shape(2, r.L(0), r.L(4), r.L(8), r.L(12), r.L(16), r.L(20)); break;
    case 45:
    case 46:
    case 47: {
      int kind = type == 45 ? 0 : type == 46 ? 1 : 2;
      P.ArcShape(kind, r.L(0), r.L(4), r.L(8), r.L(12), r.L(16), r.L(20), r.L(24), r.L(28));
      break;
    }
    case 54: P.LineTo(r.L(0), r.L(4)); break;
    case 57: P.S.Arc2Clockwise = r.D(0) == 2; break;
    case 59: P.ClearPath(); P.InPath = true; break;
    case 60: P.InPath = false; break;
    case 61:
      if (!P.PathClosed.empty()) P.PathClosed.back() = true;
      break;
    case 62: P.FinishPath(true, false); break;
    case 63: P.FinishPath(true, true); break;
    case 64: P.FinishPath(false, true); break;
    case 68: P.ClearPath(); break;
    case 67: {  // clip to the path
      uint32_t mode = r.D(0);
      TRegion g = P.PathRegion();
      P.ClipCombine(g, static_cast<int>(mode));
      break;
    }
    case 75: {  // clip region: size, mode, region data (device units)
      uint32_t cb = r.D(0), mode = r.D(4);
      if (cb == 0) {
        if (mode == 5) { P.S.Clip.reset(); P.ApplyClip(); }
        break;
      }
      if (!r.Has(8, 32) || cb > r.n - 8) break;
      uint32_t count = r.D(16);
      if (count > (r.n - 8 - 32) / 16) break;
      TRegion g;
      if (count > kMaxRegionRects) {
        // Beyond a few thousand pieces the region's bounds stand in for it.
        PtD a = P.DevToTarget(r.L(24), r.L(28)), b = P.DevToTarget(r.L(32), r.L(36));
        TRect rc{ToPix(std::min(a.x, b.x)), ToPix(std::min(a.y, b.y)), ToPix(std::max(a.x, b.x)), ToPix(std::max(a.y, b.y))};
        P.ClipCombine(TRegion::FromRect(IntersectRect(rc, P.Dest)), static_cast<int>(mode));
        break;
      }
      for (uint32_t i = 0; i < count; ++i) {
        size_t o = 8 + 32 + static_cast<size_t>(i) * 16;
        PtD a = P.DevToTarget(r.L(o), r.L(o + 4)), b = P.DevToTarget(r.L(o + 8), r.L(o + 12));
        TRect rc{ToPix(std::min(a.x, b.x)), ToPix(std::min(a.y, b.y)), ToPix(std::max(a.x, b.x)), ToPix(std::max(a.y, b.y))};
        g = TRegion::Combine(g, TRegion::FromRect(IntersectRect(rc, P.Dest)), roOr);
      }
      P.ClipCombine(g, static_cast<int>(mode));
      break;
    }
    case 76:
    case 77: {  // bit blit / stretch blit: bounds, dest x y w h, rop, src x y, transform, bk, usage, bmi, bits[, src w h]
      double xd = r.L(16), yd = r.L(20), wd = r.L(24), hd = r.L(28);
      uint32_t rop = r.D(32);
      double xs = r.L(36), ys = r.L(40);
      uint32_t offBmi = r.D(76), cbBmi = r.D(80), offBits = r.D(84), cbBits = r.D(88);
      double ws = wd, hs = hd;
      if (type == 77) { ws = r.L(92); hs = r.L(96); }
      if (cbBmi == 0) { P.Pat(xd, yd, wd, hd, rop); break; }
      // Offsets count from the record start (8 bytes before the parameters).
      if (offBmi < 8 || offBits < 8 || !r.Has(offBmi - 8, cbBmi) || !r.Has(offBits - 8, cbBits)) break;
      TPixelBlock blk;
      if (!DibToBlock(r.p + offBmi - 8, cbBmi, r.p + offBits - 8, cbBits, blk)) break;
      P.Bitmap(xd, yd, wd, hd, blk, xs, ys, ws, hs, rop, false);
      break;
    }
    case 81: {  // stretch DIB bits: bounds, dest x y, src x y w h, bmi, bits, usage, rop, dest w h
      double xd = r.L(16), yd = r.L(20), xs = r.L(24), ys = r.L(28), ws = r.L(32), hs = r.L(36);
      uint32_t offBmi = r.D(40), cbBmi = r.D(44), offBits = r.D(48), cbBits = r.D(52), rop = r.D(60);
      double wd = r.L(64), hd = r.L(68);
      if (offBmi < 8 || offBits < 8 || !r.Has(offBmi - 8, cbBmi) || !r.Has(offBits - 8, cbBits)) break;
      TPixelBlock blk;
      if (!DibToBlock(r.p + offBmi - 8, cbBmi, r.p + offBits - 8, cbBits, blk)) break;
      P.Bitmap(xd, yd, wd, hd, blk, xs, ys, ws, hs, rop, true);
      break;
    }
    case 80: {  // DIB bits to device: bounds, dest x y, src x y w h, bmi, bits, usage, start scan, scans
      double xd = r.L(16), yd = r.L(20), xs = r.L(24), ys = r.L(28), ws = r.L(32), hs = r.L(36);
      uint32_t offBmi = r.D(40), cbBmi = r.D(44), offBits = r.D(48), cbBits = r.D(52);
      if (offBmi < 8 || offBits < 8 || !r.Has(offBmi - 8, cbBmi) || !r.Has(offBits - 8, cbBits)) break;
      TPixelBlock blk;
      if (!DibToBlock(r.p + offBmi - 8, cbBmi, r.p + offBits - 8, cbBits, blk)) break;
      P.Bitmap(xd, yd, ws, hs, blk, xs, ys, ws, hs, cmSrcCopy, true);
      break;
    }
    case 83:
    case 84: {  // text: bounds, graphics mode, x/y scale, then reference, count, string offset, options, rect, dx offset
      bool wide = type == 84;
      double x = r.L(28), y = r.L(32);
      uint32_t n = r.D(36), offStr = r.D(40), opt = r.D(44);
      double rc[4] = {static_cast<double>(r.L(48)), static_cast<double>(r.L(52)), static_cast<double>(r.L(56)),
                      static_cast<double>(r.L(60))};
      uint32_t offDx = r.D(64);
      size_t bytes = static_cast<size_t>(n) * (wide ? 2 : 1);
      if (n > (1u << 20) || offStr < 8 || !r.Has(offStr - 8, bytes)) break;
      std::u32string s = wide ? Utf16(r.p + offStr - 8, n) : Latin1(r.p + offStr - 8, n);
      std::vector<double> dx;
      if (offDx >= 8 && r.Has(offDx - 8, static_cast<size_t>(n) * 4)) {
        for (uint32_t i = 0; i < n; ++i) dx.push_back(r.L(offDx - 8 + 4 * i));
        // Characters outside the basic plane come as two units with one advance each; fold them.
        if (s.size() < n) {
          std::vector<double> folded;
          size_t k = 0;
          for (size_t i = 0; i < s.size() && k < dx.size(); ++i) {
            double a = dx[k++];
            if (s[i] >= 0x10000 && k < dx.size()) a += dx[k++];
            folded.push_back(a);
          }
          dx.swap(folded);
        }
      }
      bool hasRect = (opt & 6) != 0 && rc[2] > rc[0] && rc[3] > rc[1];
      // Glyph indices of the recording font cannot be mapped to our faces:
      // the background box is kept and the glyphs are left out rather than
      // drawn as unrelated characters.
      if (opt & 0x10) s.clear();
      P.Text(x, y, s, dx.empty() ? nullptr : &dx, opt, hasRect ? rc : nullptr);
      break;
    }
    default: break;  // comments, palettes, colour management and others draw nothing
  }
}


}  // namespace vx::mf_detail
