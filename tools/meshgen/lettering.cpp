// The lettering is drawn as a distance field: each letter is a union of a few strokes (polygons and
// rounded-box rings, optionally clipped to a box), and its outline is the curve where the distance is
// zero. The rim layer is the curve at a positive distance, which grows every letter outward by exactly
// that much with round outer corners. Both curves are traced on a fine grid, simplified, triangulated
// and extruded.
#include "tools/meshgen/lettering.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace {

struct Clip {
    double x0, y0, x1, y1;
};

constexpr Clip NO_CLIP = {-1e9, -1e9, 1e9, 1e9};

struct Stroke {
    std::vector<Point2> polygon;  // a filled polygon, or empty for a ring
    // A ring of the given thickness centred on a rounded box (centre, half sizes, corner radius).
    Point2 centre;
    double half_w, half_h, radius, thickness;
    Clip clip;
};

struct Letter {
    std::vector<Stroke> strokes;
    double width;
};

Stroke box(double x0, double y0, double x1, double y1) {
    return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, {}, 0, 0, 0, 0, NO_CLIP};
}

Stroke quad(Point2 a, Point2 b, Point2 c, Point2 d) { return {{a, b, c, d}, {}, 0, 0, 0, 0, NO_CLIP}; }

// A ring whose outer edge is the rounded box [x0, x1] x [y0, y1] with corner radius r.
Stroke ring(double x0, double y0, double x1, double y1, double r, double thickness, Clip clip = NO_CLIP) {
    const double t = 0.5 * thickness;
    return {{}, {0.5 * (x0 + x1), 0.5 * (y0 + y1)}, 0.5 * (x1 - x0) - t, 0.5 * (y1 - y0) - t, r - t, thickness, clip};
}

double polygon_distance(const std::vector<Point2>& v, Point2 p) {
    double d = (p.x - v[0].x) * (p.x - v[0].x) + (p.y - v[0].y) * (p.y - v[0].y);
    double s = 1;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        const double ex = v[j].x - v[i].x, ey = v[j].y - v[i].y, wx = p.x - v[i].x, wy = p.y - v[i].y;
        const double t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0, 1.0);
        const double bx = wx - ex * t, by = wy - ey * t;
        d = std::min(d, bx * bx + by * by);
        const bool c1 = p.y >= v[i].y, c2 = (p.y < v[j].y), c3 = (ex * wy > ey * wx);
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

double box_distance(double px, double py, double hw, double hh, double r) {
    const double qx = std::fabs(px) - hw + r, qy = std::fabs(py) - hh + r;
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

double stroke_distance(const Stroke& s, Point2 p) {
    if (!s.polygon.empty()) return polygon_distance(s.polygon, p);
    const double rd = box_distance(p.x - s.centre.x, p.y - s.centre.y, s.half_w, s.half_h, std::max(s.radius, 0.0));
    const double d = std::fabs(rd) - 0.5 * s.thickness;
    const Clip& c = s.clip;
    const double clip =
        box_distance(p.x - 0.5 * (c.x0 + c.x1), p.y - 0.5 * (c.y0 + c.y1), 0.5 * (c.x1 - c.x0), 0.5 * (c.y1 - c.y0), 0);
    return std::max(d, clip);
}

double letter_distance(const Letter& l, Point2 p) {
    double d = INFINITY;
    for (const Stroke& s : l.strokes) d = std::min(d, stroke_distance(s, p));
    return d;
}

// Douglas-Peucker on an open run of points, keeping both ends.
void simplify_run(const std::vector<Point2>& pts, size_t a, size_t b, double tol, std::vector<bool>& keep) {
    if (b <= a + 1) return;
    const double dx = pts[b].x - pts[a].x, dy = pts[b].y - pts[a].y, len = std::hypot(dx, dy);
    double worst = -1;
    size_t at = a;
    for (size_t i = a + 1; i < b; ++i) {
        const double d = len > 0 ? std::fabs((pts[i].x - pts[a].x) * dy - (pts[i].y - pts[a].y) * dx) / len
                                 : std::hypot(pts[i].x - pts[a].x, pts[i].y - pts[a].y);
        if (d > worst) worst = d, at = i;
    }
    if (worst <= tol) return;
    keep[at] = true;
    simplify_run(pts, a, at, tol, keep);
    simplify_run(pts, at, b, tol, keep);
}

Contour simplify_loop(const Contour& loop, double tol) {
    // Split the loop at its first point and the point farthest from it.
    size_t far = 0;
    double best = -1;
    for (size_t i = 0; i < loop.size(); ++i) {
        const double d = std::hypot(loop[i].x - loop[0].x, loop[i].y - loop[0].y);
        if (d > best) best = d, far = i;
    }
    std::vector<Point2> pts = loop;
    pts.push_back(loop[0]);
    std::vector<bool> keep(pts.size(), false);
    keep[0] = keep[far] = true;
    simplify_run(pts, 0, far, tol, keep);
    simplify_run(pts, far, pts.size() - 1, tol, keep);
    Contour out;
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        if (keep[i]) out.push_back(pts[i]);
    return contour_clean(out, 0.25 * tol);
}

// The closed curves where the letter's distance equals `level`, traced by marching squares on a grid of
// spacing `step`, each run so that the inside lies to its left (solids counter-clockwise, holes clockwise).
// Every crossing leaves its one cell as an exit and enters the neighbouring one, so the curves close.
// Returns false when nothing of the letter lies on the grid.
bool trace(const Letter& l, double level, double step, double x0, double y0, double x1, double y1, double tol,
           std::vector<Contour>& loops) {
    const int nx = static_cast<int>(std::ceil((x1 - x0) / step)) + 1;
    const int ny = static_cast<int>(std::ceil((y1 - y0) / step)) + 1;
    std::vector<double> f(static_cast<size_t>(nx) * ny);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const bool border = i == 0 || j == 0 || i == nx - 1 || j == ny - 1;
            const double d = letter_distance(l, {x0 + i * step, y0 + j * step}) - level;
            f[static_cast<size_t>(j) * nx + i] = border ? std::max(d, step) : (d == 0 ? 1e-9 : d);
        }
    auto val = [&](int i, int j) { return f[static_cast<size_t>(j) * nx + i]; };
    // Crossing points keyed by grid edge: horizontal edge (i, j)-(i+1, j) is 2 (j nx + i), vertical + 1.
    auto hkey = [&](int i, int j) { return 2L * (static_cast<long>(j) * nx + i); };
    auto vkey = [&](int i, int j) { return 2L * (static_cast<long>(j) * nx + i) + 1; };
    std::map<long, Point2> where;
    std::map<long, long> next;  // directed: inside on the left
    auto crossing = [&](long key, int i0, int j0, int i1, int j1) {
        const double a = val(i0, j0), b = val(i1, j1), t = a / (a - b);
        where[key] = {x0 + (i0 + t * (i1 - i0)) * step, y0 + (j0 + t * (j1 - j0)) * step};
        return key;
    };
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            // Corners counter-clockwise from the lower left, and the edges after each corner.
            const bool in[4] = {val(i, j) < 0, val(i + 1, j) < 0, val(i + 1, j + 1) < 0, val(i, j + 1) < 0};
            long edge[4] = {-1, -1, -1, -1};
            if (in[0] != in[1]) edge[0] = crossing(hkey(i, j), i, j, i + 1, j);
            if (in[1] != in[2]) edge[1] = crossing(vkey(i + 1, j), i + 1, j, i + 1, j + 1);
            if (in[2] != in[3]) edge[2] = crossing(hkey(i, j + 1), i + 1, j + 1, i, j + 1);
            if (in[3] != in[0]) edge[3] = crossing(vkey(i, j), i, j + 1, i, j);
            // Walking the cell's border counter-clockwise, edge k leaves the inside when corner k is inside.
            // Such an exit joins the first crossing clockwise from it, which keeps the inside on the left;
            // a saddle whose centre is inside joins its two inside corners instead (the next crossing
            // counter-clockwise).
            const bool saddle = in[0] == in[2] && in[1] == in[3] && in[0] != in[1];
            const bool join = saddle && (val(i, j) + val(i + 1, j) + val(i + 1, j + 1) + val(i, j + 1)) < 0;
            for (int k = 0; k < 4; ++k) {
                if (edge[k] < 0 || !in[k]) continue;
                int m = k;
                do m = join ? (m + 1) % 4 : (m + 3) % 4;
                while (edge[m] < 0);
                next[edge[k]] = edge[m];
            }
        }
    const size_t before = loops.size();
    while (!next.empty()) {
        Contour c;
        const long first = next.begin()->first;
        long at = first;
        do {
            c.push_back(where[at]);
            const auto it = next.find(at);
            at = it->second;
            next.erase(it);
        } while (at != first);
        if (c.size() >= 3) loops.push_back(simplify_loop(c, tol));
    }
    return loops.size() > before;
}

// Lays the letters out from x = left with the given gap and traces the letters and their rims.
Lettering build(const std::vector<Letter>& letters, double left, double gap, double bottom, double top, double depth,
                double rim, double rim_depth, double step, double tol) {
    std::vector<Contour> solid, rims;
    Lettering out{};
    out.ok = true;
    double x = left;
    for (const Letter& src : letters) {
        Letter l = src;
        for (Stroke& s : l.strokes) {
            for (Point2& p : s.polygon) p.x += x;
            s.centre.x += x;
            s.clip.x0 += x;
            s.clip.x1 += x;
        }
        const double m = rim + 8 * step;
        out.ok &= trace(l, 0, step, x - m, bottom - m, x + l.width + m, top + m, tol, solid);
        out.ok &= trace(l, rim, step, x - m, bottom - m, x + l.width + m, top + m, tol, rims);
        x += l.width + gap;
    }
    // Centre the letters' box on the origin; the rims move with them.
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (const Contour& c : solid)
        for (const Point2& p : c) {
            lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
            lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
        }
    const double dx = 0.5 * (lo[0] + hi[0]), dy = 0.5 * (lo[1] + hi[1]);
    for (std::vector<Contour>* set : {&solid, &rims})
        for (Contour& c : *set)
            for (Point2& p : c) p.x -= dx, p.y -= dy;
    out.ok = out.ok && extrude(solid, depth, out.letters) && extrude(rims, rim_depth, out.outline);
    if (!out.ok) std::fprintf(stderr, "meshgen: lettering outlines cannot be triangulated\n");
    return out;
}

// ---- The title: bold capitals 602 high on the baseline y = 0 -----------------------------------------

constexpr double CAP = 602, S = 140;

Letter letter_Q() {
    const double w = 470;
    return {{ring(0, 0, w, CAP, 200, S),
             quad({0.50 * w, 0.36 * CAP}, {0.50 * w + 150, 0.36 * CAP}, {w + 12, 0}, {w + 12 - 150, 0})},
            w};
}

Letter letter_U() {
    const double w = 430;
    return {{ring(0, 0, w, CAP, 190, S, {-1, -1, w + 1, 0.5 * CAP}), box(0, 0.5 * CAP - 1, S, CAP),
             box(w - S, 0.5 * CAP - 1, w, CAP)},
            w};
}

Letter letter_O() {
    const double w = 470;
    return {{ring(0, 0, w, CAP, 200, S)}, w};
}

Letter letter_R() {
    const double w = 440;
    return {{box(0, 0, S, CAP), ring(0, 0.40 * CAP, w - 10, CAP, 150, 0.9 * S),
             quad({0.36 * w, 0.45 * CAP}, {0.36 * w + 160, 0.45 * CAP}, {w, 0}, {w - 160, 0})},
            w};
}

Letter letter_L() {
    const double w = 350;
    return {{box(0, 0, S, CAP), box(0, 0, w, 0.9 * S)}, w};
}

Letter letter_A() {
    const double w = 490, top = 190, leg = 160;
    const double l = 0.5 * (w - top), r = 0.5 * (w + top);
    return {{quad({0, 0}, {leg, 0}, {r, CAP}, {l, CAP}), quad({w - leg, 0}, {w, 0}, {r, CAP}, {l, CAP}),
             box(0.2 * w, 0.2 * CAP, 0.8 * w, 0.2 * CAP + 0.8 * S)},
            w};
}

// ---- The second row: lower case, x-height 92, ascender 126, descender 40 --------------------------------

constexpr double XH = 92, ASC = 126, DESC = -40, T = 40;

Letter letter_d() {
    const double w = 175;
    return {{ring(0, 0, w, XH, 46, T), box(w - T, 0, w, ASC)}, w};
}

Letter letter_e() {
    const double w = 170, bar = 0.5 * XH - 0.5 * T + 4;
    return {
        {ring(0, 0, w, XH, 46, T, {-1, -1, 0.55 * w, XH + 1}), ring(0, 0, w, XH, 46, T, {0.5 * w, bar, w + 1, XH + 1}),
         ring(0, 0, w, XH, 46, T, {0.5 * w, -1, w + 1, 0.2 * XH}), box(T - 1, bar, w - 1, bar + 0.9 * T)},
        w};
}

Letter letter_m() {
    const double w = 250, half = 0.5 * (w + T);
    return {{box(0, 0, T, XH), ring(0, -XH, half, XH, 44, T, {-1, 0, half + 1, XH + 1}),
             ring(w - half, -XH, w, XH, 44, T, {w - half - 1, 0, w + 1, XH + 1})},
            w};
}

Letter letter_o() {
    const double w = 175;
    return {{ring(0, 0, w, XH, 46, T)}, w};
}

Letter letter_p() {
    const double w = 175;
    return {{ring(0, 0, w, XH, 46, T), box(0, DESC, T, XH)}, w};
}

Letter letter_a() {
    const double w = 175;
    return {{ring(0, 0, w, XH, 46, T), box(w - T, 0, w, XH)}, w};
}

Letter letter_r() {
    const double w = 125;
    return {{box(0, 0, T, XH), ring(0, -XH, 2 * w - 20, XH, 60, T, {-1, 0.35 * XH, w, XH + 1})}, w};
}

Letter letter_t() {
    const double w = 125, x = 0.28 * w;
    return {{box(x, 0, x + T, 118), box(0, XH - T, w, XH), box(x, 0, w - 5, 0.85 * T)}, w};
}

Letter letter_y() {
    const double w = 175, arm = 46;
    // The short arm ends on the long one's middle line at the baseline.
    const double meet = (w - 0.5 * arm) + XH / (XH - DESC) * (0.35 * w - (w - arm));
    return {{quad({w - arm, XH}, {w, XH}, {0.35 * w + arm, DESC}, {0.35 * w, DESC}),
             quad({0, XH}, {arm, XH}, {meet + 0.5 * arm, 0}, {meet - 0.5 * arm, 0})},
            w};
}

double total_width(const std::vector<Letter>& ls) {
    double w = 0;
    for (const Letter& l : ls) w += l.width;
    return w;
}

}  // namespace

Lettering title_lettering() {
    const std::vector<Letter> ls = {letter_Q(), letter_U(), letter_O(), letter_R(), letter_L(), letter_A()};
    // 3,200 wide in all: the gaps take what the letters leave.
    const double gap = (3200 - total_width(ls)) / (ls.size() - 1);
    return build(ls, -1600, gap, 0, CAP, 267.26, 44, 223.01, 0.5, 0.6);
}

Lettering subtitle_lettering() {
    const std::vector<Letter> ls = {letter_d(), letter_e(), letter_m(), letter_o(), letter_p(),
                                    letter_a(), letter_r(), letter_t(), letter_y()};
    const double gap = (3200 - total_width(ls)) / (ls.size() - 1);
    return build(ls, -1600, gap, DESC, ASC, 262.12, 17, 220.97, 0.25, 0.3);
}
