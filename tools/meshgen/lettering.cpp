#include "tools/meshgen/lettering.h"

namespace {

Contour box(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

Lettering row_of_blocks(int count, double half_width, double half_height, double depth, double grow_x,
                        double grow_y, double rim_depth)
{
    Lettering l{};
    std::vector<Contour> letters, rims;
    const double step = 2 * half_width / count, gap = 0.25 * step;
    for (int i = 0; i < count; ++i) {
        const double x0 = -half_width + i * step + 0.5 * gap, x1 = x0 + step - gap;
        letters.push_back(box(x0, -half_height, x1, half_height));
        rims.push_back(box(x0 - grow_x, -half_height - grow_y, x1 + grow_x, half_height + grow_y));
    }
    l.ok = extrude(letters, depth, l.letters) && extrude(rims, rim_depth, l.outline);
    return l;
}

}  // namespace

Lettering title_lettering()
{
    return row_of_blocks(6, 1600, 300.76, 267.26, 40, 56.54, 223.01);
}

Lettering subtitle_lettering()
{
    return row_of_blocks(9, 1600, 83.18, 262.12, 20, 15.09, 220.97);
}
