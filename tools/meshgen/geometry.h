// Plane outlines, their triangulation and extrusion into closed solids: the mesh builder's toolbox.
#pragma once

#include <cstdint>
#include <vector>

struct Point2 {
    double x, y;
};

// A closed outline; solid outlines run counter-clockwise (x right, y up), holes clockwise.
using Contour = std::vector<Point2>;

struct Point3 {
    float x, y, z;
};

struct Triangle {
    int32_t v[3];
};

struct Mesh {
    std::vector<Point3> vertices;
    std::vector<Triangle> triangles;
};

double contour_signed_area(const Contour& c);

// Triangles of the region bounded by one solid outline and the holes inside it, as indices into the
// outline's points followed by the holes' points in order. Winding: counter-clockwise. Returns false
// when the outlines cannot be cut into ears (they cross themselves).
bool triangulate(const Contour& outer, const std::vector<Contour>& holes, std::vector<Triangle>& out);

// Groups outlines into solids with their holes, triangulates them and extrudes them between z = -depth
// and z = +depth into closed solids, every face wound outward. Returns false on a bad outline.
bool extrude(const std::vector<Contour>& contours, double depth, Mesh& mesh);

// Drops points that lie on the line through their neighbours (within tolerance) or repeat a neighbour.
Contour contour_clean(const Contour& c, double tolerance);
