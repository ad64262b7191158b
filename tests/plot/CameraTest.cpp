// The orbit camera and its drag steps, on the reset camera and on hand-made
// states, without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "plot/Camera.h"

namespace korvale::plot {
namespace {

constexpr int ViewWidth = 800;
constexpr int ViewHeight = 600;
constexpr double Tight = 1e-12;  // results of a few double operations

// One turn step of 50 pixels: 0.5 degree of the camera's own pi.
constexpr double HalfDegree = 0.5 * DegreeApprox;

CameraState ResetState()
{
    CameraState c;
    ResetCamera(c);
    return c;
}

// A press at (x, y): anchor, then a step of zero displacement.
void Press(CameraState& c, std::uint32_t shift, int x, int y)
{
    StoreDragAnchor(c, shift, x, y);
    NavigateStep(c, shift, x, y, ViewWidth, ViewHeight);
}

void Move(CameraState& c, std::uint32_t shift, int x, int y)
{
    NavigateStep(c, shift, x, y, ViewWidth, ViewHeight);
}

void ExpectVec(const Vec3& actual, double x, double y, double z, double tolerance)
{
    EXPECT_NEAR(actual.X, x, tolerance);
    EXPECT_NEAR(actual.Y, y, tolerance);
    EXPECT_NEAR(actual.Z, z, tolerance);
}

TEST(CameraTest, DefaultStateIsZeroWithTheFixedTables)
{
    const CameraState c;
    EXPECT_EQ(c.Eye.Y, 0.0);
    EXPECT_EQ(c.Radius, 0.0);
    EXPECT_EQ(c.FieldOfView, 0.0);
    EXPECT_FALSE(c.FirstDrag);
    EXPECT_EQ(c.GroupModes, (std::array<std::int32_t, 4>{1, 2, 4, 0}));
    EXPECT_EQ(c.GroupAnchors, (std::array<std::int32_t, 4>{1, 0, 2, 0}));
}

TEST(CameraTest, ResetValues)
{
    CameraState c;
    c.DragAnchors[2] = {7, 8};
    ResetCamera(c);
    ExpectVec(c.Eye, 0, 1000, 1000, 0);
    ExpectVec(c.Center, 0, 1, 0, 0);
    ExpectVec(c.Up, 0, 1, 0, 0);
    EXPECT_EQ(c.Theta, 0.0);
    EXPECT_EQ(c.Omega, 1.0);
    EXPECT_EQ(c.Radius, 0.1);
    EXPECT_EQ(c.MaxEyeHeight, 100000.0);
    EXPECT_EQ(c.FieldOfView, 45.0);
    EXPECT_EQ(c.NearPlane, 1.0);
    EXPECT_EQ(c.FarPlane, 2000000.0);
    EXPECT_EQ(c.LightPosition, (std::array<float, 4>{0, 1, 1, 0}));
    EXPECT_EQ(c.LightAmbient, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(c.LightDiffuse, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(c.LightSpecular, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_TRUE(c.FirstDrag);
    EXPECT_EQ(c.DragAnchors[2].X, 0);
    EXPECT_EQ(c.DragAnchors[2].Y, 0);
}

TEST(CameraTest, CenterViewMovesCentreAndEyeOnly)
{
    CameraState c = ResetState();
    CenterView(c, 500, -3000);
    ExpectVec(c.Center, 500, 1, -3000, 0);
    ExpectVec(c.Eye, 500, 1000, -2000, 0);
    EXPECT_EQ(c.Radius, 0.1);
    EXPECT_TRUE(c.FirstDrag);
}

TEST(CameraTest, FirstPressDerivesTheOrbitAndKeepsTheEye)
{
    CameraState c = ResetState();
    Press(c, LeftBit, 10, 20);
    const double r = std::sqrt(999.0 * 999.0 + 1000.0 * 1000.0);
    EXPECT_DOUBLE_EQ(c.Radius, r);
    EXPECT_NEAR(c.Radius, 1413.5066, 1e-4);
    EXPECT_DOUBLE_EQ(c.Omega, std::asin(999.0 / r));
    EXPECT_NEAR(c.Omega, 0.7848979, 1e-7);
    EXPECT_EQ(c.Theta, 0.0);
    ExpectVec(c.Eye, 0, 1000, 1000, 1e-9);
    EXPECT_FALSE(c.FirstDrag);
    for (const DragAnchor& anchor : c.DragAnchors) {
        EXPECT_EQ(anchor.X, 10);
        EXPECT_EQ(anchor.Y, 20);
    }
}

TEST(CameraTest, EyeOnTheCentreGivesZeroAnglesWithoutDividing)
{
    CameraState c = ResetState();
    c.Eye = c.Center;
    ComputeOrbitAngles(c);
    EXPECT_EQ(c.Theta, 0.0);
    EXPECT_EQ(c.Omega, 0.0);
    EXPECT_EQ(c.Radius, 0.0);
}

TEST(CameraTest, DragGroups)
{
    struct Case {
        std::uint32_t Shift;
        int Group;
    };
    const Case cases[] = {
        {0, -1},
        {ShiftBit | AltBit | CtrlBit, -1},
        {LeftBit, 1},
        {RightBit, 2},
        {MiddleBit, 0},
        {LeftBit | RightBit, 0},
        {LeftBit | MiddleBit, 0},
        {RightBit | ShiftBit, 2},
    };
    for (const Case& k : cases) EXPECT_EQ(DragGroup(k.Shift), k.Group) << "shift " << k.Shift;
}

TEST(CameraTest, TurnStepIsPerEventFromTheAnchor)
{
    CameraState c = ResetState();
    Press(c, LeftBit, 100, 100);
    const double omega = c.Omega;

    Move(c, LeftBit, 150, 100);
    EXPECT_DOUBLE_EQ(c.DeltaTheta, -0.008726646210833333);
    EXPECT_DOUBLE_EQ(c.Theta, TwoPiApprox - HalfDegree);  // wrapped below 0
    Move(c, LeftBit, 150, 100);
    EXPECT_NEAR(c.Theta, TwoPiApprox - 2 * HalfDegree, Tight);
    EXPECT_DOUBLE_EQ(c.Omega, omega);

    // 50 pixels down raises the eye by the same step at every event.
    Move(c, LeftBit, 100, 150);
    EXPECT_DOUBLE_EQ(c.DeltaOmega, HalfDegree);
    Move(c, LeftBit, 100, 150);
    EXPECT_NEAR(c.Omega, omega + 2 * HalfDegree, Tight);

    // The turn is a real division: 1 pixel is 0.01 degree, not 0.
    Move(c, LeftBit, 101, 100);
    EXPECT_DOUBLE_EQ(c.DeltaTheta, -0.01 * DegreeApprox);

    const Vec3 dir = OrbitDirection(c.Theta, c.Omega);
    ExpectVec(c.Eye, c.Center.X + c.Radius * dir.X, c.Center.Y + c.Radius * dir.Y,
              c.Center.Z + c.Radius * dir.Z, 1e-9);
}

TEST(CameraTest, AngleUpdateWrapsThetaAndClampsOmega)
{
    struct Case {
        double Theta, DeltaTheta, Omega, DeltaOmega;
        double ExpectedTheta, ExpectedOmega;
    };
    const Case cases[] = {
        {6.2, 0.1, 1.0, 0.0, 0.0168147282, 1.0},   // past 2 pi
        {0.0, -0.1, 1.0, 0.0, 6.1831852718, 1.0},  // below 0
        {1.0, 0.0, 1.5, 0.5, 1.0, HalfPiApprox},   // toward 2.0 stops at pi / 2
        {1.0, 0.0, 0.3, -0.3, 1.0, 0.3},           // exactly 0: refused
        {1.0, 0.0, 0.3, -0.5, 1.0, 0.3},           // below 0: refused
        {1.0, 0.0, 0.3, -0.2, 1.0, 0.1},
    };
    for (const Case& k : cases) {
        CameraState c = ResetState();
        c.FirstDrag = false;
        c.Radius = 100;
        c.Theta = k.Theta;
        c.DeltaTheta = k.DeltaTheta;
        c.Omega = k.Omega;
        c.DeltaOmega = k.DeltaOmega;
        OrbitEye(c);
        EXPECT_NEAR(c.Theta, k.ExpectedTheta, Tight) << "theta " << k.Theta << " + " << k.DeltaTheta;
        EXPECT_NEAR(c.Omega, k.ExpectedOmega, Tight) << "omega " << k.Omega << " + " << k.DeltaOmega;
    }
}

TEST(CameraTest, LookAroundSwingsTheCentreAroundTheEye)
{
    CameraState c = ResetState();
    Press(c, LeftBit | ShiftBit, 0, 0);
    const Vec3 eye = c.Eye;
    Move(c, LeftBit | ShiftBit, -200, 0);
    EXPECT_DOUBLE_EQ(c.Theta, 2 * DegreeApprox);
    ExpectVec(c.Eye, eye.X, eye.Y, eye.Z, 1e-9);
    const Vec3 dir = OrbitDirection(c.Theta, c.Omega);
    ExpectVec(c.Center, eye.X - c.Radius * dir.X, eye.Y - c.Radius * dir.Y, eye.Z - c.Radius * dir.Z,
              1e-9);
}

// Pan steps are whole multiples of Radius / view size: the displacement is
// divided by 30 and truncated toward zero.
TEST(CameraTest, PanMovesByWholeStepsOf30Pixels)
{
    struct Case {
        int Dx, Dy;
        int StepsA, StepsB;  // (ax - x) / 30 and (ay - y) / 30, truncated
    };
    const Case cases[] = {
        {29, 0, 0, 0}, {30, 0, -1, 0}, {-30, 0, 1, 0}, {-29, 0, 0, 0},
        {0, 59, 0, -1}, {0, 60, 0, -2}, {-95, 31, 3, -1},
    };
    for (const Case& k : cases) {
        CameraState c = ResetState();
        Press(c, MiddleBit, 100, 100);
        CameraState expected = c;
        Move(c, MiddleBit, 100 + k.Dx, 100 + k.Dy);
        PanView(expected, k.StepsA, k.StepsB, ViewWidth, ViewHeight);
        EXPECT_EQ(c.Eye.X, expected.Eye.X) << k.Dx << "," << k.Dy;
        EXPECT_EQ(c.Eye.Z, expected.Eye.Z) << k.Dx << "," << k.Dy;
        EXPECT_EQ(c.Center.X, expected.Center.X) << k.Dx << "," << k.Dy;
        EXPECT_EQ(c.Center.Z, expected.Center.Z) << k.Dx << "," << k.Dy;
    }

    // At Theta 0 one step sideways is Radius / width along x, one step
    // forward Radius / height along z; heights stay.
    CameraState c = ResetState();
    Press(c, MiddleBit, 100, 100);
    const Vec3 eye = c.Eye;
    const Vec3 centre = c.Center;
    const double r = c.Radius;
    Move(c, MiddleBit, 130, 100);
    ExpectVec(c.Eye, eye.X + r / ViewWidth, eye.Y, eye.Z, 1e-6);
    ExpectVec(c.Center, centre.X + r / ViewWidth, centre.Y, centre.Z, 1e-6);
    Move(c, MiddleBit, 100, 130);
    EXPECT_NEAR(c.Eye.Z, eye.Z - r / ViewHeight, 1e-6);
}

TEST(CameraTest, LeftAndRightTogetherPanLikeTheMiddleButton)
{
    CameraState both = ResetState();
    CameraState middle = ResetState();
    Press(both, LeftBit | RightBit, 100, 100);
    Press(middle, MiddleBit, 100, 100);
    Move(both, LeftBit | RightBit, 40, 250);
    Move(middle, MiddleBit, 40, 250);
    ExpectVec(both.Eye, middle.Eye.X, middle.Eye.Y, middle.Eye.Z, 0);
    ExpectVec(both.Center, middle.Center.X, middle.Center.Y, middle.Center.Z, 0);
    EXPECT_NE(both.Eye.X, ResetState().Eye.X);
}

TEST(CameraTest, ShiftMiddleDragMovesVertically)
{
    CameraState c = ResetState();
    Press(c, MiddleBit | ShiftBit, 50, 50);
    const Vec3 eye = c.Eye;
    const Vec3 centre = c.Center;
    const double step = 20 * c.Radius / ViewHeight;
    Move(c, MiddleBit | ShiftBit, 50, 70);
    ExpectVec(c.Eye, eye.X, eye.Y + step, eye.Z, 1e-9);
    ExpectVec(c.Center, centre.X, centre.Y + step, centre.Z, 1e-9);
    Move(c, MiddleBit | ShiftBit, 50, 70);
    EXPECT_NEAR(c.Eye.Y, eye.Y + 2 * step, 1e-9);
}

TEST(CameraTest, ZoomHasAFloorOf80AndRefusesTooHighEyes)
{
    CameraState c = ResetState();
    c.FirstDrag = false;
    c.Radius = 100;
    Press(c, RightBit, 0, 100);
    EXPECT_EQ(c.Radius, 100.0);
    Move(c, RightBit, 0, 50);  // 50 pixels up
    EXPECT_EQ(c.Radius, 80.0);
    const Vec3 dir = OrbitDirection(c.Theta, c.Omega);
    ExpectVec(c.Eye, c.Center.X + 80 * dir.X, c.Center.Y + 80 * dir.Y, c.Center.Z + 80 * dir.Z, 1e-9);

    // Shift makes no difference.
    Move(c, RightBit | ShiftBit, 0, 110);
    EXPECT_EQ(c.Radius, 90.0);

    // A zero step still raises a radius below 80 to 80 (the reset radius is 0.1).
    CameraState small = ResetState();
    small.FirstDrag = false;
    Press(small, RightBit, 0, 0);
    EXPECT_EQ(small.Radius, 80.0);

    // The new eye would be at 99900 + 150 >= 100000: nothing changes.
    CameraState high = ResetState();
    high.FirstDrag = false;
    high.Center.Y = 99900;
    high.Omega = HalfPiApprox;
    high.Radius = 100;
    const Vec3 eye = high.Eye;
    ZoomView(high, 50);
    EXPECT_EQ(high.Radius, 100.0);
    ExpectVec(high.Eye, eye.X, eye.Y, eye.Z, 0);
    ZoomView(high, -20);
    EXPECT_EQ(high.Radius, 80.0);
    EXPECT_NEAR(high.Eye.Y, 99980, 1e-6);
}

TEST(CameraTest, AnchorsFollowPressesAndReleases)
{
    CameraState c = ResetState();
    Press(c, LeftBit, 10, 10);
    Press(c, LeftBit | RightBit, 20, 20);  // right joins: the move group's anchor
    EXPECT_EQ(c.DragAnchors[1].X, 20);
    EXPECT_EQ(c.DragAnchors[0].X, 10);
    Move(c, LeftBit | RightBit, 35, 45);
    EXPECT_EQ(c.DragAnchors[1].X, 20);  // moves never change an anchor
    // Right released with the left still held: the left group's anchor takes
    // the latest pointer position.
    StoreDragAnchor(c, LeftBit, 35, 45);
    EXPECT_EQ(c.DragAnchors[0].X, 35);
    EXPECT_EQ(c.DragAnchors[0].Y, 45);
    // A release of the last button stores nothing.
    StoreDragAnchor(c, 0, 99, 99);
    for (const DragAnchor& anchor : c.DragAnchors) EXPECT_NE(anchor.X, 99);
}

TEST(CameraTest, DragWithoutAPressIsMeasuredFromTheStoredAnchor)
{
    CameraState c = ResetState();
    Move(c, LeftBit, 50, 0);  // from (0, 0), the anchor after reset
    EXPECT_DOUBLE_EQ(c.DeltaTheta, -HalfDegree);
    EXPECT_EQ(c.DragAnchors[0].X, 50);  // the first drag step anchors all groups
    const double theta = c.Theta;
    Move(c, LeftBit, 50, 0);
    EXPECT_EQ(c.DeltaTheta, 0.0);
    EXPECT_EQ(c.Theta, theta);
    EXPECT_FALSE(NavigateStep(c, 0, 80, 80, ViewWidth, ViewHeight));
}

TEST(CameraTest, NavModeCarriesShiftAndTheGroupOperation)
{
    CameraState c = ResetState();
    Move(c, RightBit | ShiftBit, 0, 0);
    EXPECT_EQ(c.NavMode, NavZoom | NavShift);
    Move(c, MiddleBit, 0, 0);
    EXPECT_EQ(c.NavMode, NavMove);
}

TEST(CameraTest, PressModifiersKeepTheEventBits)
{
    CameraState c;
    RecordPressModifiers(c, ShiftBit | CtrlBit | LeftBit | DoubleClickBit | 0x100);
    EXPECT_EQ(c.PressModifiers, ShiftBit | CtrlBit | LeftBit | DoubleClickBit);
}

}  // namespace
}  // namespace korvale::plot
