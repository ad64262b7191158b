// The orbit camera of the 3D plot window and its navigation: eye, center and
// up, the eye's spherical angles around the center, the drag steps that turn,
// move and zoom it, the same steps from the keyboard, and the view that frames
// the whole scene. Plain C++: no Qt, no OpenGL.
#pragma once

#include <array>
#include <cstdint>

#include "base/Vector3.h"

namespace korvale::plot {

// The camera's own value of pi and the values derived from it. They are not
// std::numbers::pi on purpose: this is the constant the viewer has always
// turned with, and navigation must feel (and wrap) exactly the same.
inline constexpr double PiApprox = 3.1415926359;
inline constexpr double TwoPiApprox = 6.2831852718;
inline constexpr double HalfPiApprox = 1.57079631795;
inline constexpr double DegreeApprox = 0.017453292421666666;  // PiApprox / 180

// Metres in one unit of the scene, on every axis: plane coordinates are
// kilometres x 100, heights metres x 0.1.
inline constexpr double MetresPerSceneUnit = 10.0;

// Bits of the shift state of a mouse event: the keys, the buttons held (on a
// press including the pressed button, on a release without the released one)
// and the double-click mark.
inline constexpr std::uint32_t ShiftBit = 0x01;
inline constexpr std::uint32_t AltBit = 0x02;
inline constexpr std::uint32_t CtrlBit = 0x04;
inline constexpr std::uint32_t LeftBit = 0x08;
inline constexpr std::uint32_t RightBit = 0x10;
inline constexpr std::uint32_t MiddleBit = 0x20;
inline constexpr std::uint32_t DoubleClickBit = 0x40;
inline constexpr std::uint32_t ButtonBits = LeftBit | RightBit | MiddleBit;

// Bits of CameraState::NavMode: the operation of the current drag step.
inline constexpr std::uint32_t NavMove = 1;
inline constexpr std::uint32_t NavTurn = 2;
inline constexpr std::uint32_t NavZoom = 4;
inline constexpr std::uint32_t NavShift = 256;

/// A point or vector in scene units (x east, y up, z south): the program's
/// 3-vector in double, the precision GL's matrices are formed in.
using Vec3 = base::Vector3<double>;

/// A drag anchor in client pixels of the drawing area.
struct DragAnchor {
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

/// Values the status bars show that nothing in the window changes: all 0.
struct ReservedDisplayValues {
    double Rad = 0.0;
    std::int32_t Lod = 0;
    double Vw = 0.0;
    double Vh = 0.0;
    std::array<double, 2> Xv{};
    std::array<double, 2> Yv{};
};

/// Everything the camera and its navigation keep. All values are 0 until
/// ResetCamera, except the drag-group tables and MaxEyeHeight, which are
/// fixed from construction.
struct CameraState {
    Vec3 Eye;
    Vec3 Center;
    Vec3 Up;
    double Theta = 0.0;   // azimuth, radians; 0 puts the eye on the +z side of the center
    double Omega = 0.0;   // elevation, radians; positive puts the eye above the center
    double Radius = 0.0;  // distance from Center to Eye, scene units
    double DeltaTheta = 0.0;
    double DeltaOmega = 0.0;
    double MaxEyeHeight = 100000.0;  // a zoom step that would put the eye at or above this is refused

    // Projection and light 0.
    double FieldOfView = 0.0;  // vertical, degrees
    double NearPlane = 0.0;
    double FarPlane = 0.0;
    std::array<float, 4> LightPosition{};
    std::array<float, 4> LightAmbient{};
    std::array<float, 4> LightDiffuse{};
    std::array<float, 4> LightSpecular{};

    // Navigation. Anchor slot 0 serves the left button, 1 the middle button
    // (and left + right), 2 the right button; slot 3 is never used.
    std::array<DragAnchor, 4> DragAnchors{};
    bool FirstDrag = false;
    std::uint32_t NavMode = 0;
    std::array<std::int32_t, 4> GroupModes{1, 2, 4, 0};
    std::array<std::int32_t, 4> GroupAnchors{1, 0, 2, 0};
    std::uint32_t PressModifiers = 0;
    std::int32_t MouseX = 0;  // latest pointer position, client pixels
    std::int32_t MouseY = 0;

    ReservedDisplayValues ReservedDisplay;
};

/// An axis-aligned box in scene units.
using SceneBox = base::Box3<double>;

/// The vertical exaggerations the view steps through, x1 first.
inline constexpr std::array<int, 4> Exaggerations{1, 2, 5, 10};

/// What one arrow key turns by: 5 degrees (of the camera's own pi).
inline constexpr double KeyTurnStep = 5.0 * DegreeApprox;

/// The keys that step the camera.
enum class CameraKey { Left, Right, Up, Down, PageUp, PageDown };

/// The unit vector from the center towards the eye:
/// (cos omega * sin theta, sin omega, cos omega * cos theta).
Vec3 OrbitDirection(double theta, double omega);

/// Eye (0, 1000, 1000), center and up (0, 1, 0), Theta 0, Omega 1, Radius 0.1,
/// no increments, field of view 45 degrees, planes 1 and 2000000, light 0 from
/// the direction (0, 1, 1) in white, all anchors (0, 0), FirstDrag set.
/// Nothing else (mouse position, press modifiers, group tables) is touched.
void ResetCamera(CameraState& camera);

/// Looks at the scene center from 1000 units to its south, at the eye's
/// current height: Center.x, Center.z := the scene center; Eye.x := Center.x;
/// Eye.z := Center.z + 1000. The heights, the angles, Radius and FirstDrag stay.
void CenterView(CameraState& camera, double sceneCenterX, double sceneCenterZ);

/// Derives Theta, Omega and Radius from the eye relative to the center
/// (Theta from asin of the x share, Omega from asin of the y share). With the
/// eye on the center all three become 0 without dividing.
void ComputeOrbitAngles(CameraState& camera);

/// ComputeOrbitAngles, then every anchor := (x, y), and FirstDrag cleared.
void InitOrbit(CameraState& camera, int x, int y);

/// The drag group of the buttons in a shift state: 0 (move) for the middle
/// button or left and right together, 1 (turn) for the left, 2 (zoom) for the
/// right, -1 with no button held.
int DragGroup(std::uint32_t shift);

/// One drag step by the displacement of (x, y) from the anchor (ax, ay), by
/// the operation in NavMode: move (pan, or vertical move with NavShift), turn
/// (orbit, or look around with NavShift) or zoom. On the first drag after a
/// reset the orbit angles are derived from the eye first (InitOrbit at (x, y));
/// the step is still measured from (ax, ay). viewWidth and viewHeight are the
/// drawing area's size in pixels (positive): a pan or vertical move of one
/// step moves by Radius / size.
void ApplyDrag(CameraState& camera, int ax, int ay, int x, int y, int viewWidth, int viewHeight);

/// Sets NavMode from the shift state (NavShift when Shift is held, plus the
/// operation of the drag group) and applies one drag step from that group's
/// anchor to (x, y). Returns false, changing nothing, when no button is held.
bool NavigateStep(CameraState& camera, std::uint32_t shift, int x, int y, int viewWidth,
                  int viewHeight);

/// Adds DeltaTheta and DeltaOmega, then puts the eye at Radius from the
/// center in the direction of the new angles. Theta wraps into 0 .. 2 pi once
/// per step; Omega is clamped to +-pi/2, and a step that would bring it to 0
/// or below leaves it unchanged.
void OrbitEye(CameraState& camera);

/// The same angle update as OrbitEye, but the center swings around the fixed
/// eye instead.
void LookAround(CameraState& camera);

/// Radius := Radius + d, at least 80, and the eye placed at that distance,
/// unless the new eye would be at a height of MaxEyeHeight or more: then
/// nothing changes.
void ZoomView(CameraState& camera, double d);

/// Raises eye and center by d * Radius / viewHeight (d in pixels, downward
/// positive).
void MoveVertical(CameraState& camera, double d, int viewHeight);

/// Moves eye and center horizontally, in the view's own axes, by
/// a * Radius / viewWidth sideways and b * Radius / viewHeight forwards.
void PanView(CameraState& camera, int a, int b, int viewWidth, int viewHeight);

/// One step of a key, moving the view as a short drag in the key's direction
/// does: an arrow turns by KeyTurnStep (as a left drag, so Left raises Theta
/// and Up lowers the eye), with Shift it moves eye and center by a tenth of
/// Radius (as a middle drag); Page Up takes the eye a fifth of Radius nearer
/// and Page Down undoes that (Radius x 1.25), both within ZoomView's limits.
/// The first step after a reset derives the angles from the eye first, as
/// the first drag does. viewWidth and viewHeight as for ApplyDrag.
void KeyStep(CameraState& camera, CameraKey key, bool shift, int viewWidth, int viewHeight);

/// Frames box (already exaggerated, as drawn): Center := its center; the eye
/// keeps its direction from the center (that of Theta and Omega once a drag
/// has set them, the eye's own before) at the distance at which the box's
/// bounding sphere fills the vertical or the horizontal field of view
/// (FieldOfView, aspect = width / height), at least the zoom's 80 units.
/// Where that eye would be at MaxEyeHeight or higher the elevation is
/// lowered until it is not, so that zoom steps stay possible. Radius (and
/// Omega, once a drag has set it) follow; Theta stays.
void FitAll(CameraState& camera, const SceneBox& box, double aspect);

/// The view straight down on the center, north up: Theta 0, Omega just short
/// of a right angle (so that up still points north), the eye at the same
/// distance above the center; FirstDrag cleared, so that drags turn from here.
void LookStraightDown(CameraState& camera);
/// Keeps the ground under the center in view as the vertical exaggeration
/// changes by ratio (new / old): the center's height scales as the ground's
/// does, and the eye moves up or down with it.
void RescaleHeights(CameraState& camera, double ratio);
/// The anchor of the drag group of the buttons held := (x, y); with no button
/// held nothing.
void StoreDragAnchor(CameraState& camera, std::uint32_t shift, int x, int y);

/// PressModifiers := the keys, buttons and double-click bits of the shift state.
void RecordPressModifiers(CameraState& camera, std::uint32_t shift);

}  // namespace korvale::plot
