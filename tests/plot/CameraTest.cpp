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
constexpr double Coordinate = 1e-9;  // scene coordinates of up to a few thousand units

// Expected values marked "mpmath" were worked out from the navigation rules
// with Python's mpmath at 40 significant digits (PiApprox and DegreeApprox as
// the camera has them) and rounded to 17.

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
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

TEST(CameraTest, DefaultStateIsZeroWithTheFixedTables)
{
    const CameraState c;
    EXPECT_EQ(c.Eye.y, 0.0);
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

TEST(CameraTest, CenterViewMovesCenterAndEyeOnly)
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
    // The eye is (0, 999, 1000) from the center: mpmath.
    EXPECT_NEAR(c.Radius, 1413.5066324570253, Tight * 1000);
    EXPECT_NEAR(c.Omega, 0.78489791331411500, Tight);  // asin(999 / r) = atan(0.999)
    EXPECT_EQ(c.Theta, 0.0);
    ExpectVec(c.Eye, 0, 1000, 1000, 1e-9);
    EXPECT_FALSE(c.FirstDrag);
    for (const DragAnchor& anchor : c.DragAnchors) {
        EXPECT_EQ(anchor.X, 10);
        EXPECT_EQ(anchor.Y, 20);
    }
}

TEST(CameraTest, EyeOnTheCenterGivesZeroAnglesWithoutDividing)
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

    // After the five steps Theta = TwoPiApprox - 1.01 DegreeApprox, Omega =
    // atan(0.999) + DegreeApprox, the eye at the radius from (0, 1, 0): mpmath.
    EXPECT_NEAR(c.Theta, 6.2655574464541167, Tight);
    EXPECT_NEAR(c.Omega, 0.80235120573578167, Tight);
    ExpectVec(c.Eye, -17.316938096256615, 1017.3002538019701, 982.26010698644454, Coordinate);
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

TEST(CameraTest, LookAroundSwingsTheCenterAroundTheEye)
{
    CameraState c = ResetState();
    Press(c, LeftBit | ShiftBit, 0, 0);
    const Vec3 eye = c.Eye;
    Move(c, LeftBit | ShiftBit, -200, 0);
    EXPECT_DOUBLE_EQ(c.Theta, 2 * DegreeApprox);
    ExpectVec(c.Eye, eye.x, eye.y, eye.z, Coordinate);
    // The center swung by 2 DegreeApprox around the eye, its height kept: mpmath.
    ExpectVec(c.Center, -34.899496506067447, 1.0, 0.60917297404466018, Coordinate);
}

// Pan steps are whole multiples of Radius / view size: the displacement is
// divided by 30 and truncated toward zero. At Theta 0 a step sideways is
// Radius / 800 = 1.7668832905712816 along x and a step forward Radius / 600 =
// 2.3558443874283755 along -z; because the camera's pi is 1.77e-8 short of
// pi, each also leaks 1.77e-8 of itself into the other axis. Values: mpmath.
TEST(CameraTest, PanMovesByWholeStepsOf30Pixels)
{
    struct Case {
        int Dx, Dy;
        double EyeX, EyeZ, CenterX, CenterZ;
    };
    const Case cases[] = {
        {29, 0, 0.0, 1000.0, 0.0, 0.0},  // 29 pixels: no step
        {30, 0, 1.7668832905712813, 999.9999999687442, 1.7668832905712813, -3.1255800086700482e-8},
        {-30, 0, -1.7668832905712813, 1000.0000000312558, -1.7668832905712813, 3.1255800086700482e-8},
        {-29, 0, 0.0, 1000.0, 0.0, 0.0},
        {0, 59, -4.1674400115600643e-8, 997.64415561257162, -4.1674400115600643e-8, -2.3558443874283751},
        {0, 60, -8.3348800231201285e-8, 995.28831122514325, -8.3348800231201285e-8, -4.7116887748567503},
        {-95, 31, -5.3006499133882441, 997.64415570633903, -5.3006499133882441, -2.3558442936609749},
    };
    for (const Case& k : cases) {
        CameraState c = ResetState();
        Press(c, MiddleBit, 100, 100);
        Move(c, MiddleBit, 100 + k.Dx, 100 + k.Dy);
        ExpectVec(c.Eye, k.EyeX, 1000.0, k.EyeZ, Coordinate);
        ExpectVec(c.Center, k.CenterX, 1.0, k.CenterZ, Coordinate);
    }
}

TEST(CameraTest, LeftAndRightTogetherPanLikeTheMiddleButton)
{
    CameraState both = ResetState();
    CameraState middle = ResetState();
    Press(both, LeftBit | RightBit, 100, 100);
    Press(middle, MiddleBit, 100, 100);
    Move(both, LeftBit | RightBit, 40, 250);
    Move(middle, MiddleBit, 40, 250);
    ExpectVec(both.Eye, middle.Eye.x, middle.Eye.y, middle.Eye.z, 0);
    ExpectVec(both.Center, middle.Center.x, middle.Center.y, middle.Center.z, 0);
    EXPECT_NE(both.Eye.x, ResetState().Eye.x);
}

TEST(CameraTest, ShiftMiddleDragMovesVertically)
{
    CameraState c = ResetState();
    Press(c, MiddleBit | ShiftBit, 50, 50);
    // 20 pixels down raise by 20 x Radius / 600 = 47.11688774856751 (mpmath).
    Move(c, MiddleBit | ShiftBit, 50, 70);
    ExpectVec(c.Eye, 0.0, 1047.1168877485675, 1000.0, Coordinate);
    ExpectVec(c.Center, 0.0, 48.11688774856751, 0.0, Coordinate);
    Move(c, MiddleBit | ShiftBit, 50, 70);
    EXPECT_NEAR(c.Eye.y, 1094.2337754971350, Coordinate);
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
    // 80 from (0, 1, 0) at Theta 0, Omega 1: (0, 1 + 80 sin 1, 80 cos 1), mpmath.
    ExpectVec(c.Eye, 0.0, 68.317678784631721, 43.224184469451177, Coordinate);

    // Shift makes no difference.
    Move(c, RightBit | ShiftBit, 0, 110);
    EXPECT_EQ(c.Radius, 90.0);
    ExpectVec(c.Eye, 0.0, 76.732388632710686, 48.627207528132575, Coordinate);

    // A zero step still raises a radius below 80 to 80 (the reset radius is 0.1).
    CameraState small = ResetState();
    small.FirstDrag = false;
    Press(small, RightBit, 0, 0);
    EXPECT_EQ(small.Radius, 80.0);

    // The new eye would be at 99900 + 150 >= 100000: nothing changes.
    CameraState high = ResetState();
    high.FirstDrag = false;
    high.Center.y = 99900;
    high.Omega = HalfPiApprox;
    high.Radius = 100;
    const Vec3 eye = high.Eye;
    ZoomView(high, 50);
    EXPECT_EQ(high.Radius, 100.0);
    ExpectVec(high.Eye, eye.x, eye.y, eye.z, 0);
    ZoomView(high, -20);
    EXPECT_EQ(high.Radius, 80.0);
    EXPECT_NEAR(high.Eye.y, 99980, 1e-6);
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
