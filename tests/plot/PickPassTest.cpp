// The pick matrices against GLU in a real context, and the pick pass's point
// rule against gluProject: inside and outside the 5 x 5 region, behind the
// eye, beyond the far plane, the nearest hit and ties.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "plot/Picking.h"
#include "plotfixture/PickSceneFixture.h"
#include "support/TestSupport.h"

namespace {

using korvale::plot::Mat4;
using korvale::plot::PickPass;

// GL keeps its matrices in float: agreement to a few float steps of the
// largest term that went into an element.
void ExpectNearGL(const Mat4& mine, const double (&gl)[16], double scale, const char* what)
{
    for (int i = 0; i < 16; ++i) {
        // Absolute for elements up to 1, relative above that. At scale 1 an element of 200 may
        // differ by 8e-5; scale widens this where large terms cancel to a small element.
        EXPECT_NEAR(mine[i], gl[i], 4e-7 * scale * std::max(1.0, std::abs(gl[i])))
            << what << " element " << i;
    }
}

struct LookCase {
    double e[3], c[3], u[3];
};

TEST(PickMatrices, EqualGluInARealContext)
{
    KORVALE_REQUIRE_DISPLAY();
    // Must outlive the GL and GLU calls below, since its destructor gives up the current context.
    korvale::test::OffscreenGL gl;
    ASSERT_TRUE(gl.IsValid());
    double m[16];

    const double perspectives[][4] = {{45.0, 800.0 / 600.0, 1.0, 2000000.0},
                                      {60.0, 1.0, 0.1, 100.0},
                                      {30.0, 2.5, 10.0, 1000.0}};
    for (const auto& p : perspectives) {
        glMatrixMode(GL_PROJECTION);
        // gluPerspective multiplies the current matrix instead of replacing it, so without this
        // the second case would be compared with a product of two projections.
        glLoadIdentity();
        gluPerspective(p[0], p[1], p[2], p[3]);
        glGetDoublev(GL_PROJECTION_MATRIX, m);
        ExpectNearGL(korvale::plot::Perspective(p[0], p[1], p[2], p[3]), m, 1.0, "perspective");
    }

    const LookCase looks[] = {
        {{0, 0, 10}, {0, 0, 0}, {0, 1, 0}},
        {{2500, 300, -8000}, {2600, 0, -8500}, {0, 1, 0}},  // a camera over a real sheet
        {{-40, 80, 15}, {3, -2, 7}, {0.3, 5, 0.2}},          // up neither unit nor upright
    };
    for (const auto& l : looks) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(l.e[0], l.e[1], l.e[2], l.c[0], l.c[1], l.c[2], l.u[0], l.u[1], l.u[2]);
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        // The translation column sums eye coordinates times unit axes, and large terms can cancel
        // to a small result. The second camera gives 2500 + 300 + 8000 = 10800, so its elements up
        // to 1 get a tolerance of about 0.0043.
        const double eyeSize = std::abs(l.e[0]) + std::abs(l.e[1]) + std::abs(l.e[2]);
        ExpectNearGL(korvale::plot::LookAt(l.e[0], l.e[1], l.e[2], l.c[0], l.c[1], l.c[2], l.u[0],
                                           l.u[1], l.u[2]),
                     m, 1.0 + eyeSize, "look-at");
    }

    struct PickCase {
        double x, y, w, h;
        std::array<int, 4> viewport;
    };
    // The last case has a region that is not square and a viewport that does not start at 0, so
    // swapped sizes or a dropped viewport origin would show up.
    const PickCase picks[] = {{320, 240, 5, 5, {0, 0, 640, 480}},
                              {100.5, 470, 5, 5, {0, 0, 800, 700}},
                              {33, 7.25, 3, 9, {10, 20, 300, 200}}};
    for (const auto& p : picks) {
        GLint viewport[4] = {p.viewport[0], p.viewport[1], p.viewport[2], p.viewport[3]};
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPickMatrix(p.x, p.y, p.w, p.h, viewport);
        glGetDoublev(GL_PROJECTION_MATRIX, m);
        ExpectNearGL(korvale::plot::PickMatrix(p.x, p.y, p.w, p.h, p.viewport), m, 1.0, "pick");
    }

    // The product the pick pass is built from, in GL's order of application.
    glMatrixMode(GL_PROJECTION);
    // One reset, then three calls that each multiply on the right: a vertex meets the look-at
    // first, the perspective next and the pick matrix last. Keeping them on one stack lets a
    // single read return the whole product.
    glLoadIdentity();
    GLint viewport[4] = {0, 0, 800, 600};
    gluPickMatrix(410, 290, 5, 5, viewport);
    gluPerspective(45.0, 800.0 / 600.0, 1.0, 2000000.0);
    gluLookAt(2500, 300, -8000, 2600, 0, -8500, 0, 1, 0);
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    using korvale::plot::Multiply;
    const Mat4 mine = Multiply(Multiply(korvale::plot::PickMatrix(410, 290, 5, 5, {0, 0, 800, 600}),
                                        korvale::plot::Perspective(45.0, 800.0 / 600.0, 1.0, 2000000.0)),
                               korvale::plot::LookAt(2500, 300, -8000, 2600, 0, -8500, 0, 1, 0));
    // The pick matrix scales x by 800 / 5 = 160 and y by 600 / 5 = 120, and the eye coordinates
    // run to thousands, so float error in the translation terms is far larger than in the single
    // matrices.
    ExpectNearGL(mine, m, 1e4, "product");
    // GL holds an error until it is read, so one check at the end covers the calls above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(PickMatrices, IdentityAndProductOrder)
{
    const Mat4 id = korvale::plot::IdentityMatrix();
    Mat4 translate = id;
    // Storage is column by column as in GL, so index 12 is row 0 of the fourth column.
    translate[12] = 5.0;  // x += 5
    Mat4 scale = id;
    scale[0] = 2.0;       // x *= 2
    // Scale first, then translate: x -> 2x + 5.
    const Mat4 m = korvale::plot::Multiply(translate, scale);
    EXPECT_EQ(m[0], 2.0);
    // The opposite order would give 2(x + 5), leaving 10 here instead of 5.
    EXPECT_EQ(m[12], 5.0);
    EXPECT_EQ(korvale::plot::Multiply(id, m), m);
    // GLU does nothing for a region without area; neither does PickMatrix.
    EXPECT_EQ(korvale::plot::PickMatrix(1, 2, 0, 5, {0, 0, 10, 10}), id);
    // Near equal to far makes the depth range zero, which the projection would have to divide by;
    // the identity is expected instead.
    EXPECT_EQ(korvale::plot::Perspective(45.0, 1.0, 5.0, 5.0), id);
}

// A camera at z = 10 looking down -z at the origin, 640 x 480 pixels, near plane 1,
// far plane 100; the pointer in the middle.
struct CenteredCamera {
    std::array<int, 4> viewport{0, 0, 640, 480};
    Mat4 projection = korvale::plot::Perspective(45.0, 640.0 / 480.0, 1.0, 100.0);
    Mat4 modelView = korvale::plot::LookAt(0, 0, 10, 0, 0, 0, 0, 1, 0);
    double px = 320, py = 240;

    // Takes scene points straight to clip space, with the 5 x 5 pixel region stretched so that its
    // edges lie at x = ±w and y = ±w.
    Mat4 Clip() const
    {
        return korvale::plot::Multiply(korvale::plot::PickMatrix(px, py, 5, 5, viewport),
                                       korvale::plot::Multiply(projection, modelView));
    }
    // The scene point distance d in front of the eye that appears dx, dy
    // pixels from the pointer.
    std::array<float, 3> At(double dx, double dy, double d) const
    {
        // The view is 2 d tan(22.5°) high at distance d, spread over 480 pixels: about 0.01726
        // units per pixel at d = 10. The same step serves x because the aspect ratio matches the
        // viewport.
        const double perPixel = 2.0 * d * std::tan(22.5 * 3.14159265358979323846 / 180.0) / 480.0;
        // The eye is at z = 10 looking toward -z, so a negative d lands behind it: d = -3 gives z
        // = 13.
        return {static_cast<float>(dx * perPixel), static_cast<float>(dy * perPixel),
                static_cast<float>(10.0 - d)};
    }
};

TEST(PickPass, FollowsSelectionRuleForPoints)
{
    const CenteredCamera s;
    struct Case {
        const char* what;
        double dx, dy, distance;
        bool hit;
    };
    // Offsets of 2.4 and 2.6 straddle the region's half size of 2.5 pixels, far enough from the
    // edge that float rounding of the point cannot decide the result.
    const Case cases[] = {
        {"center", 0, 0, 10, true},
        {"inside right", 2.4, 0, 10, true},
        {"outside right", 2.6, 0, 10, false},
        {"inside corner", -2.4, 2.4, 10, true},
        {"outside below", 0, -2.6, 10, false},
        {"outside left", -2.6, 1, 10, false},
        {"closer than the near plane", 0, 0, 0.5, false},
        {"just beyond the near plane", 0, 0, 1.01, true},
        {"just inside the far plane", 0, 0, 99, true},
        {"beyond the far plane", 0, 0, 150, false},
        {"behind the eye", 0, 0, -10, false},
        {"behind the eye, off axis", 1, 1, -3, false},
    };
    GLint viewport[4] = {s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]};
    for (const Case& c : cases) {
        const auto p = s.At(c.dx, c.dy, c.distance);
        // The oracle: GLU's projection of the point with the camera alone.
        double wx, wy, wz;
        ASSERT_EQ(gluProject(p[0], p[1], p[2], s.modelView.data(), s.projection.data(), viewport, &wx,
                             &wy, &wz),
                  GL_TRUE);
        // Dividing by a negative w can still give a window position inside the region: the point
        // at distance -10 projects exactly onto the pointer. The side of the eye is therefore
        // taken from the distance.
        const bool inFront = c.distance > 0;
        const bool oracle = inFront && std::abs(wx - s.px) <= 2.5 && std::abs(wy - s.py) <= 2.5 &&
                            wz >= 0.0 && wz <= 1.0;
        // Checks the table against GLU first, so a wrong row stops the test before PickPass is
        // blamed for it.
        ASSERT_EQ(oracle, c.hit) << c.what << " (the case itself is wrong)";

        PickPass pass(s.Clip());
        pass.TestPoint(p[0], p[1], p[2], 42);
        EXPECT_EQ(pass.HasHit(), c.hit) << c.what;
        if (c.hit && pass.HasHit()) {
            EXPECT_EQ(pass.Best().Name, 42u) << c.what;
            // Depth is the window depth in 0..1, not clip z, and this tolerance needs it computed
            // in double.
            EXPECT_NEAR(pass.Best().Depth, wz, 1e-12) << c.what;
        }
    }
}

TEST(PickPass, NearestWinsAndTiesGoToTheFirstTested)
{
    const CenteredCamera s;
    PickPass pass(s.Clip());
    EXPECT_FALSE(pass.HasHit());
    const auto farPoint = s.At(0.5, 0, 20), nearPoint = s.At(-1, 1, 10), miss = s.At(0, 0, -5);
    // The farther point goes first, so the nearer one has to replace an existing best hit.
    pass.TestPoint(farPoint[0], farPoint[1], farPoint[2], 1);
    pass.TestPoint(nearPoint[0], nearPoint[1], nearPoint[2], 2);
    pass.TestPoint(miss[0], miss[1], miss[2], 3);
    pass.TestPoint(nearPoint[0], nearPoint[1], nearPoint[2], 4);  // as near as 2, tested later
    ASSERT_TRUE(pass.HasHit());
    // Names 1, 2 and 4 count, including hits that do not become the best; the point behind the eye
    // does not.
    EXPECT_EQ(pass.HitCount(), 3u);
    // Window depth is about 0.909 at distance 10 and 0.960 at distance 20, so name 2 beats 1, and
    // 4 only equals it.
    EXPECT_EQ(pass.Best().Name, 2u);
    EXPECT_LT(pass.Best().Depth, 1.0);
    EXPECT_GT(pass.Best().Depth, 0.0);

    // The first tested of equally near points stays, even against a later equal one.
    PickPass ties(s.Clip());
    ties.KeepAllHits();
    // The larger name goes first, so breaking ties by smallest name would fail here.
    ties.TestPoint(nearPoint[0], nearPoint[1], nearPoint[2], 7);
    ties.TestPoint(nearPoint[0], nearPoint[1], nearPoint[2], 3);
    EXPECT_EQ(ties.Best().Name, 7u);
    ASSERT_EQ(ties.AllHits().size(), 2u);
    EXPECT_EQ(ties.AllHits()[1].Name, 3u);
}

korvale::base::Box3<float> BoxOf(const float min[3], const float max[3])
{
    return {{min[0], min[1], min[2]}, {max[0], max[1], max[2]}};
}

TEST(PickPass, BoxMayHitRejectsOnlyBoxesOutsideOnePlane)
{
    const CenteredCamera s;
    const PickPass pass(s.Clip());
    struct Case {
        const char* what;
        float min[3], max[3];
        bool mayHit;
    };
    // At z = 0 the region reaches only about 0.043 units from the axis, and the far plane lies at
    // z = -90. The rod and the plate have their corners outside on opposite sides, so no single
    // plane excludes the whole box and it must be kept.
    const Case cases[] = {
        {"around the point under the pointer", {-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}, true},
        {"beside the region", {1.0f, -0.1f, -0.1f}, {2.0f, 0.1f, 0.1f}, false},
        {"behind the eye", {-5.0f, -5.0f, 12.0f}, {5.0f, 5.0f, 20.0f}, false},
        {"beyond the far plane", {-50.0f, -50.0f, -200.0f}, {50.0f, 50.0f, -95.0f}, false},
        {"holding the eye", {-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f}, true},
        {"a rod across the region", {-30.0f, -0.01f, -0.01f}, {30.0f, 0.01f, 0.01f}, true},
        {"a flat plate at the point's depth", {-50.0f, -50.0f, 0.0f}, {50.0f, 50.0f, 0.0f}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(pass.BoxMayHit(BoxOf(c.min, c.max)), c.mayHit) << c.what;
}

TEST(PickPass, BoxMayHitNeverRejectsABoxWithAHit)
{
    const CenteredCamera s;
    const PickPass pass(s.Clip());
    // A fixed seed repeats the same points on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> offset(-1.0f, 1.0f), size(0.0f, 0.5f), depth(-95.0f, 9.5f);
    int hits = 0;
    for (int n = 0; n < 20000; ++n) {
        const float z = depth(random);
        // The region's half width is about 0.0043 per unit of distance, so 0.006 puts points on
        // both sides of its edge. The z range likewise passes both the near and the far plane.
        const float reach = (10.0f - z) * 0.006f;  // a little more than the region there
        const float p[3] = {offset(random) * reach, offset(random) * reach, z};
        PickPass probe(s.Clip());
        probe.TestPoint(p[0], p[1], p[2], 1);
        // A missed point says nothing about its box, which may be kept or rejected.
        if (!probe.HasHit()) continue;
        ++hits;
        float lo[3], hi[3];
        for (int i = 0; i < 3; ++i) {
            lo[i] = p[i] - size(random);
            hi[i] = p[i] + size(random);
        }
        ASSERT_TRUE(pass.BoxMayHit(BoxOf(lo, hi))) << p[0] << " " << p[1] << " " << p[2];
        // With no extent to hide rounding, the box test must agree with the point test right up to
        // the region's edges.
        ASSERT_TRUE(pass.BoxMayHit(BoxOf(p, p)));  // the point itself as a box
    }
    // Guards against passing with hardly any boxes checked; roughly 9800 of the 20000 points
    // should hit.
    EXPECT_GT(hits, 5000);
}

}  // namespace
