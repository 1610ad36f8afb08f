#include "tools/meshgen/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

double contour_signed_area(const Contour& c) {
    double a = 0;
    for (size_t i = 0, n = c.size(); i < n; ++i) {
        const Point2& p = c[i];
        const Point2& q = c[(i + 1) % n];
        a += p.x * q.y - q.x * p.y;
    }
    return 0.5 * a;
}

namespace {

double cross(const Point2& o, const Point2& a, const Point2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool same_point(const Point2& a, const Point2& b) { return a.x == b.x && a.y == b.y; }

// Inside or on the border of the counter-clockwise triangle abc.
bool in_triangle(const Point2& p, const Point2& a, const Point2& b, const Point2& c) {
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

bool contains(const Contour& c, const Point2& p) {
    bool inside = false;
    for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
        if ((c[i].y > p.y) != (c[j].y > p.y) && p.x < (c[j].x - c[i].x) * (p.y - c[i].y) / (c[j].y - c[i].y) + c[i].x)
            inside = !inside;
    }
    return inside;
}

struct Ring {
    std::vector<Point2> pts;   // positions along the ring
    std::vector<int32_t> ids;  // their indices in the caller's numbering
};

// Splices a hole into the ring through a bridge from the hole's rightmost point to a ring point that
// it can see (the classic construction that makes one simple ring out of an outline with holes).
bool bridge_hole(Ring& ring, const Contour& hole, int32_t first_id) {
    size_t m = 0;
    for (size_t i = 1; i < hole.size(); ++i)
        if (hole[i].x > hole[m].x) m = i;
    const Point2 mp = hole[m];

    // Nearest crossing of the ray to +x with a ring edge, and the edge's endpoint further along x.
    const size_t n = ring.pts.size();
    double best_x = INFINITY;
    size_t candidate = n;
    for (size_t i = 0; i < n; ++i) {
        const Point2& a = ring.pts[i];
        const Point2& b = ring.pts[(i + 1) % n];
        if ((a.y > mp.y) == (b.y > mp.y)) continue;
        const double x = a.x + (mp.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x < mp.x || x >= best_x) continue;
        best_x = x;
        candidate = a.x > b.x ? i : (i + 1) % n;
    }
    if (candidate == n) return false;

    // A ring point inside the triangle (hole point, crossing, candidate) would hide the candidate:
    // take the one closest in angle to the ray instead.
    const Point2 ip = {best_x, mp.y};
    const Point2 cp = ring.pts[candidate];
    double best_angle = INFINITY;
    size_t chosen = candidate;
    for (size_t i = 0; i < n; ++i) {
        const Point2& p = ring.pts[i];
        if (same_point(p, cp)) continue;
        const bool inside = cp.y >= mp.y ? in_triangle(p, mp, ip, cp) : in_triangle(p, mp, cp, ip);
        if (!inside) continue;
        const double angle = std::atan2(std::fabs(p.y - mp.y), p.x - mp.x);
        if (angle < best_angle) {
            best_angle = angle;
            chosen = i;
        }
    }

    Ring joined;
    for (size_t i = 0; i <= chosen; ++i) {
        joined.pts.push_back(ring.pts[i]);
        joined.ids.push_back(ring.ids[i]);
    }
    for (size_t k = 0; k <= hole.size(); ++k) {
        const size_t h = (m + k) % hole.size();
        joined.pts.push_back(hole[h]);
        joined.ids.push_back(first_id + static_cast<int32_t>(h));
    }
    for (size_t i = chosen; i < n; ++i) {
        joined.pts.push_back(ring.pts[i]);
        joined.ids.push_back(ring.ids[i]);
    }
    ring = joined;
    return true;
}

}  // namespace

bool triangulate(const Contour& outer, const std::vector<Contour>& holes, std::vector<Triangle>& out) {
    Ring ring;
    for (size_t i = 0; i < outer.size(); ++i) {
        ring.pts.push_back(outer[i]);
        ring.ids.push_back(static_cast<int32_t>(i));
    }
    // Holes from right to left, so that each bridge lands on the ring as it stands.
    std::vector<size_t> order(holes.size());
    std::vector<int32_t> first(holes.size());
    int32_t next_id = static_cast<int32_t>(outer.size());
    for (size_t h = 0; h < holes.size(); ++h) {
        order[h] = h;
        first[h] = next_id;
        next_id += static_cast<int32_t>(holes[h].size());
    }
    auto right = [&](size_t h) {
        double x = -INFINITY;
        for (const Point2& p : holes[h]) x = std::max(x, p.x);
        return x;
    };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return right(a) > right(b); });
    for (size_t h : order)
        if (!bridge_hole(ring, holes[h], first[h])) return false;

    // Ear clipping, always cutting the best-shaped ear: slivers are what the lighting divides by. A point
    // of no turn (a bridge's spike or a straight run) is dropped without a triangle.
    std::vector<size_t> idx(ring.pts.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    while (idx.size() > 2) {
        const size_t n = idx.size();
        size_t best = n;
        double best_quality = 0;
        bool dropped = false;
        for (size_t i = 0; i < n && !dropped; ++i) {
            const Point2 &a = ring.pts[idx[(i + n - 1) % n]], &b = ring.pts[idx[i]], &c = ring.pts[idx[(i + 1) % n]];
            const double turn = cross(a, b, c);
            const double edges = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (c.x - b.x) * (c.x - b.x) +
                                 (c.y - b.y) * (c.y - b.y) + (a.x - c.x) * (a.x - c.x) + (a.y - c.y) * (a.y - c.y);
            if (std::fabs(turn) <= 1e-4 * edges) {  // flatter than a 1:5000 triangle
                idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
                dropped = true;
                continue;
            }
            if (turn < 0) continue;
            bool ear = true;
            for (size_t k = 0; k < n && ear; ++k) {
                const Point2& p = ring.pts[idx[k]];
                if (same_point(p, a) || same_point(p, b) || same_point(p, c)) continue;
                if (in_triangle(p, a, b, c)) ear = false;
            }
            const double quality = turn / edges;  // largest for an equilateral triangle
            if (ear && quality > best_quality) best_quality = quality, best = i;
        }
        if (dropped) continue;
        if (best == n) return false;
        out.push_back({{ring.ids[idx[(best + n - 1) % n]], ring.ids[idx[best]], ring.ids[idx[(best + 1) % n]]}});
        idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(best));
    }
    return true;
}

Contour contour_clean(const Contour& c, double tolerance) {
    Contour r = c;
    bool changed = true;
    while (changed && r.size() > 3) {
        changed = false;
        for (size_t i = 0; i < r.size() && r.size() > 3; ++i) {
            const size_t n = r.size();
            const Point2& a = r[(i + n - 1) % n];
            const Point2& b = r[i];
            const Point2& c2 = r[(i + 1) % n];
            const double len = std::hypot(c2.x - a.x, c2.y - a.y);
            const bool repeat = std::hypot(b.x - a.x, b.y - a.y) < tolerance;
            const bool straight = len > 0 && std::fabs(cross(a, b, c2)) / len < tolerance &&
                                  (b.x - a.x) * (c2.x - b.x) + (b.y - a.y) * (c2.y - b.y) > 0;
            if (repeat || straight) {
                r.erase(r.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
            }
        }
    }
    return r;
}

bool extrude(const std::vector<Contour>& contours, double depth, Mesh& mesh) {
    std::vector<const Contour*> solids, holes;
    for (const Contour& c : contours) (contour_signed_area(c) > 0 ? solids : holes).push_back(&c);

    for (const Contour* s : solids) {
        // The holes of this solid: those inside it and inside no smaller solid that is inside it.
        std::vector<Contour> own;
        for (const Contour* h : holes) {
            if (!contains(*s, (*h)[0])) continue;
            bool nearer = false;
            for (const Contour* t : solids)
                if (t != s && contains(*s, (*t)[0]) && contains(*t, (*h)[0])) nearer = true;
            if (!nearer) own.push_back(*h);
        }
        std::vector<const Contour*> rings = {s};
        for (const Contour& h : own) rings.push_back(&h);

        const int32_t base = static_cast<int32_t>(mesh.vertices.size());
        int32_t count = 0;
        for (const Contour* r : rings) count += static_cast<int32_t>(r->size());
        // Front copies (z = -depth) first, then the back copies (z = +depth).
        for (int side = 0; side < 2; ++side)
            for (const Contour* r : rings)
                for (const Point2& p : *r)
                    mesh.vertices.push_back({static_cast<float>(p.x), static_cast<float>(p.y),
                                             static_cast<float>(side == 0 ? -depth : depth)});

        std::vector<Triangle> cap;
        if (!triangulate(*s, own, cap)) return false;
        for (const Triangle& t : cap) {
            // The front faces -z, so it runs the other way round; the back faces +z as triangulated.
            mesh.triangles.push_back({{base + t.v[0], base + t.v[2], base + t.v[1]}});
            mesh.triangles.push_back({{base + count + t.v[0], base + count + t.v[1], base + count + t.v[2]}});
        }
        // Walls: along a counter-clockwise outline the outside lies to the right of each edge, and holes
        // run clockwise, so the same rule serves both.
        int32_t start = base;
        for (const Contour* r : rings) {
            const int32_t n = static_cast<int32_t>(r->size());
            for (int32_t i = 0; i < n; ++i) {
                const int32_t a = start + i, b = start + (i + 1) % n;
                mesh.triangles.push_back({{a, b, b + count}});
                mesh.triangles.push_back({{a, b + count, a + count}});
            }
            start += n;
        }
    }
    return true;
}
