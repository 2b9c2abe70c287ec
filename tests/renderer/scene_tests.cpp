// Scenes, meshes, the camera and the geometry stage.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "images/drawtarget.h"
#include "platform/headless/headless.h"
#include "renderer/renderer.h"
#include "tests/renderer/renderer_support.h"

namespace {

// One expected face of a grid: its number in the mesh, its three vertex indices, and a (u, v) pair
// for each corner in the same order.
struct FaceCase {
    int32_t face;
    int32_t indices[3];
    int32_t tex[6];
};

// Ten cells need 11 vertices a side, so 11 * 11 = 121, numbered row * 11 + column with x growing
// by row and z by column. Two faces a cell give 200.
TEST(GridMesh, TenCellsVerticesFacesAndTextureCoordinates)
{
    Scene scene;
    InitScene(&scene);
    Mesh* grid = AddGridMesh(&scene, 10, 100.0f, DrawFilled, nullptr);
    ASSERT_EQ(scene.meshCount, 1);
    EXPECT_EQ(scene.meshes[0], grid);
    EXPECT_EQ(grid->vertexCount, 121);
    EXPECT_EQ(grid->faceCount, 200);
    EXPECT_EQ(scene.drawItemCapacity, 200);

    const struct {
        int32_t index;
        Vector3 v;
    } vertices[] = {{0, {-50, 0, -50}}, {1, {-50, 0, -40}}, {11, {-40, 0, -50}}, {60, {0, 0, 0}}, {120, {50, 0, 50}}};
    for (const auto& c : vertices) {
        SCOPED_TRACE(c.index);
        EXPECT_FLOAT_EQ(grid->vertices[c.index].x, c.v.x);
        EXPECT_EQ(grid->vertices[c.index].y, 0.0f);
        EXPECT_FLOAT_EQ(grid->vertices[c.index].z, c.v.z);
    }

    // Cell (row, column) owns faces 2 * (row * 10 + column) and the next one. Face 199 is thus the
    // second of cell (9, 9), starting at vertex 9 * 11 + 9 = 108. A cell spans 25 texels, so the
    // far corner stops at 250.
    const FaceCase faces[] = {
        {0, {0, 11, 12}, {0, 0, 0, 25, 25, 25}},
        {1, {0, 12, 1}, {0, 0, 25, 25, 25, 0}},
        {2, {1, 12, 13}, {25, 0, 25, 25, 50, 25}},   // cell (0, 1): texture column follows z
        {20, {11, 22, 23}, {0, 25, 0, 50, 25, 50}},  // cell (1, 0): texture row follows x
        {199, {108, 120, 109}, {225, 225, 250, 250, 250, 225}},
    };
    for (const FaceCase& c : faces) {
        SCOPED_TRACE(c.face);
        const Face& f = grid->faces[c.face];
        for (int k = 0; k < 3; k++) EXPECT_EQ(f.indices[k], c.indices[k]);
        for (int k = 0; k < 6; k++) EXPECT_EQ(f.texCoords[k], c.tex[k]);
        EXPECT_EQ(f.edgeFlags, 7);
    }
}

// Three cells of 85 texels end exactly on 255, the last texel of a row. Face 17 is the second one
// of cell (2, 2), which starts at texel 2 * 85 = 170.
TEST(GridMesh, ThreeCellsReachTexel255)
{
    Scene scene;
    InitScene(&scene);
    Mesh* grid = AddGridMesh(&scene, 3, 30.0f, DrawWireframe, nullptr);
    EXPECT_EQ(grid->vertexCount, 16);
    EXPECT_EQ(grid->faceCount, 18);
    EXPECT_EQ(grid->drawType, DrawWireframe);
    const Face& first = grid->faces[0];
    EXPECT_EQ(first.texCoords[3], 85);  // T = 85
    const Face& last = grid->faces[17];
    const int32_t expected[6] = {170, 170, 255, 255, 255, 170};
    for (int k = 0; k < 6; k++) EXPECT_EQ(last.texCoords[k], expected[k]);
}

TEST(Scene, AddMeshAppendsWithDefaultsAndGrowsDrawItems)
{
    Scene scene;
    InitScene(&scene);
    EXPECT_EQ(scene.meshCount, 0);
    EXPECT_EQ(scene.drawItemCapacity, 0);
    EXPECT_EQ(scene.camera->position.z, -512.0f);
    EXPECT_EQ(scene.camera->roll, 0.0f);

    Mesh* first = AddMesh(&scene, 5, 4);
    // One texel is enough: the test compares the pointer and draws nothing.
    uint32_t texel = 0;
    Mesh* second = AddTexturedMesh(&scene, 3, 7, DrawWireframe, &texel);
    ASSERT_EQ(scene.meshCount, 2);
    EXPECT_EQ(scene.meshes[0], first);
    EXPECT_EQ(scene.meshes[1], second);
    // Capacity is the sum over the meshes, 4 + 7 faces, so that a frame in which every face is
    // visible still fits.
    EXPECT_EQ(scene.drawItemCapacity, 11);
    EXPECT_EQ(second->texture, &texel);
    EXPECT_EQ(second->drawType, DrawWireframe);

    EXPECT_EQ(first->drawType, DrawFilled);
    EXPECT_EQ(first->fillType, FillTextured);
    EXPECT_EQ(first->cullMode, KeepCounterClockwise);
    EXPECT_EQ(first->noFill, 0);
    EXPECT_EQ(first->normalsReady, 0);
    EXPECT_EQ(first->vertexCount, 5);
    EXPECT_EQ(first->faceCount, 4);
    for (int i = 0; i < 9; i++) {
        // Entries 0, 4 and 8 are the diagonal of a 3x3 matrix stored by rows.
        const float identity = (i % 4 == 0) ? 1.0f : 0.0f;
        EXPECT_EQ(first->rotationMatrix.m[i], identity);
        EXPECT_EQ(first->combinedMatrix.m[i], identity);
    }
    for (int f = 0; f < 4; f++) EXPECT_EQ(first->faces[f].edgeFlags, 7);
}

TEST(Rotation, MatricesAndEulerOrder)
{
    Matrix3 m;
    EulerRotation(&m, 0, 0, 90);
    // Row 0 is (0, -1, 0): with column vectors, a turn of 90 degrees about z makes the new x equal
    // to -y.
    const float expected[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++) EXPECT_NEAR(m.m[i], expected[i], 1e-6f) << i;

    // X then Y then Z: (RotationX(90) x RotationY(90)) x RotationZ(0) turns (0, 0, 1).
    Matrix3 rx, ry, product;
    RotationX(&rx, 90);
    RotationY(&ry, 90);
    MatrixMultiply(&product, &rx, &ry);
    EulerRotation(&m, 90, 90, 0);
    for (int i = 0; i < 9; i++) EXPECT_EQ(m.m[i], product.m[i]) << i;
    // Row 0 of RotationX(90) x RotationY(90) is (0, 0, 1): x picks up z.
    EXPECT_NEAR(m.m[2], 1.0f, 1e-6f);
    // Row 1 is (1, 0, 0), so y picks up x. Multiplying in the other order would give (0, 1, 0) as
    // row 0 and fail the check on entry 2, which is how the two orders are told apart.
    EXPECT_NEAR(m.m[3], 1.0f, 1e-6f);

    // dst may alias an operand
    Matrix3 a = rx;
    // Writing results straight into dst would overwrite entries of the left operand that later
    // sums still read.
    MatrixMultiply(&a, &a, &ry);
    for (int i = 0; i < 9; i++) EXPECT_EQ(a.m[i], product.m[i]) << i;
}

// One-vertex mesh at position p, vertex v, projected by a camera.
struct Probe {
    Scene scene;
    Mesh* mesh;
    Probe()
    {
        InitScene(&scene);
        mesh = AddMesh(&scene, 1, 0);
    }
    // The camera is updated first because the mesh is transformed with its view matrix. The
    // returned point is whatever the mesh holds afterwards, which for a vertex that was not
    // projected is the previous one.
    ScreenPoint Project(Vector3 v)
    {
        mesh->vertices[0] = v;
        UpdateCamera(scene.camera);
        UpdateMesh(mesh, scene.camera);
        return mesh->screenPoints[0];
    }
};

// The camera stands at z = -512, so the origin has depth 512. It lies on the view axis and lands
// on the target's centre, (320 / 2, 201 / 2) = (160, 100).
TEST(Camera, DefaultCameraIsIdentityAndCentresTheOrigin)
{
    SetDrawTarget(320, 201, 201);
    Probe p;
    UpdateCamera(p.scene.camera);
    for (int i = 0; i < 9; i++) EXPECT_EQ(p.scene.camera->viewMatrix.m[i], (i % 4 == 0) ? 1.0f : 0.0f) << i;
    const ScreenPoint s = p.Project({0, 0, 0});
    EXPECT_EQ(p.mesh->viewVertices[0].z, 512.0f);
    EXPECT_EQ(s.x, 160);
    EXPECT_EQ(s.y, 100);  // halves round down
}

// Entry 7 is the y part of the viewing direction. The two targets tilt it by about 0.000078 and
// 0.000117, one on each side of the threshold.
TEST(Camera, NearlyLevelViewIsMadeExactlyLevel)
{
    Scene scene;
    InitScene(&scene);
    SetTarget(scene.camera, 0, 0.04f, 0);  // 0.04 / 512 is below 0.0001
    UpdateCamera(scene.camera);
    EXPECT_EQ(scene.camera->viewMatrix.m[7], 0.0f);
    SetTarget(scene.camera, 0, 0.06f, 0);  // 0.06 / 512 is above it
    UpdateCamera(scene.camera);
    EXPECT_GT(scene.camera->viewMatrix.m[7], 0.0f);
}

// With the target at the position the viewing direction has no length and cannot be normalised.
// The frame must still finish, with no visible face and the background colour left in every pixel.
TEST(Camera, TargetAtThePositionDrawsNoFace)
{
    InstallTestFadeTable();
    PlainTarget target(64, 64, 0x123456);
    auto texture = FlatTexture(0xFFFFFF);
    Scene scene;
    InitScene(&scene);
    AddGridMesh(&scene, 4, 100.0f, DrawFilled, texture.data());
    SetPosition(scene.camera, 5, 50, 5);
    SetTarget(scene.camera, 5, 50, 5);
    RenderScene(&scene, target.pixels.data());
    EXPECT_EQ(scene.visibleCount, 0);
    for (uint32_t p : target.pixels) ASSERT_EQ(p, 0x123456u);
}

// An offset from the centre is the coordinate times the scale over the depth, and y is subtracted
// because screen rows grow downwards. The offset is truncated before the centre is applied: in the
// last case 146 - 2.085 = 143.9 would otherwise become 143, not 144.
TEST(Projection, NonSquareTargetScalesXAndYApart)
{
    SetDrawTarget(256, 292, 292);
    Probe p;
    // Camera at z = -512 looking along +z: the mesh plane z = -412 lies at depth 100.
    const struct {
        Vector3 v;
        int32_t x, y;
    } cases[] = {
        {{100, 100, -412}, 128 + 182, 146 - 208},  // fx 182.80, fy 208.51
        {{-100, -100, -412}, 128 - 182, 146 + 208},
        {{1000, 1000, -412}, 128 + 1828, 146 - 2085},
        {{10, 10, 488}, 128 + 1, 146 - 2},  // depth 1000: 1.828 and 2.085 truncate
    };
    for (const auto& c : cases) {
        const ScreenPoint s = p.Project(c.v);
        EXPECT_EQ(s.x, c.x) << c.v.x;
        EXPECT_EQ(s.y, c.y) << c.v.y;
    }
}

TEST(Projection, VertexBehindTheCameraKeepsItsOldPoint)
{
    SetDrawTarget(256, 292, 292);
    Probe p;
    // Values no projection here would produce, so a write to the point shows. Neither depth is
    // positive, and depth 0 would also divide by zero.
    p.mesh->screenPoints[0] = {-77, 999};
    for (float z : {-512.0f, -600.0f}) {  // depth 0 and -88
        const ScreenPoint s = p.Project({5, 5, z});
        EXPECT_EQ(s.x, -77);
        EXPECT_EQ(s.y, 999);
    }
}

// The offsets come to about 1.8e9 and 2.1e9. They are limited to 2^30 before the centre is added,
// which leaves room for the sum in 32 bits. The negative y ends up positive because the screen
// axis is flipped.
TEST(Projection, PointNearTheCameraPlaneSaturatesInsteadOfOverflowing)
{
    SetDrawTarget(256, 292, 292);
    Probe p;
    const ScreenPoint s = p.Project({1e6f, -1e6f, -511.9f});  // depth 0.1
    EXPECT_EQ(s.x, 128 + (1 << 30));
    EXPECT_EQ(s.y, 146 + (1 << 30));
}

TEST(Normals, EnvironmentCoordinatesOfCameraSpaceNormals)
{
    Scene scene;
    InitScene(&scene);
    const struct {
        Vector3 n;
        int32_t u, v;
    } cases[] = {
        {{0.6f, 0.8f, 0}, 51, 230}, {{0, 0, 1}, 128, 128}, {{0, 0, -3}, 128, 128}, {{1, 0, 0}, 0, 128},
        {{-1, 0, 0}, 256, 128},     {{0, 1, 0}, 128, 256}, {{0, -1, 0}, 128, 0},   {{0, 0, 0}, 128, 128},
        {{NAN, 0, 0}, 128, 128},
    };
    const int32_t count = int32_t(sizeof cases / sizeof cases[0]);
    Mesh* mesh = AddMesh(&scene, count, 0);
    // Camera-space normals are stored directly, without UpdateMesh, so the conversion is tested
    // apart from any rotation.
    for (int32_t i = 0; i < count; i++) mesh->viewVertexNormals[i] = cases[i].n;
    ComputeEnvCoords(mesh);
    for (int32_t i = 0; i < count; i++) {
        EXPECT_EQ(mesh->envCoords[i].u, cases[i].u) << i;
        EXPECT_EQ(mesh->envCoords[i].v, cases[i].v) << i;
    }
}

TEST(Normals, FaceAndVertexNormals)
{
    Scene scene;
    InitScene(&scene);
    Mesh* grid = AddGridMesh(&scene, 10, 100.0f, DrawFilled, nullptr);
    ComputeFaceNormals(grid);
    for (int32_t f = 0; f < grid->faceCount; f++) {
        EXPECT_EQ(grid->faceNormals[f].x, 0.0f);
        // Face normals are cross products left at their own length: edges (10, 0, 0) and (10, 0,
        // 10) give (0, -100, 0), where s is the cell side of 10.
        EXPECT_FLOAT_EQ(grid->faceNormals[f].y, -100.0f);  // -s^2
        EXPECT_EQ(grid->faceNormals[f].z, 0.0f);
    }

    // Two faces of different normals share vertices 0 and 2; vertex 4 is used by none.
    Mesh* m = AddMesh(&scene, 5, 2);
    m->vertices[0] = {0, 0, 0};
    m->vertices[1] = {1, 0, 0};
    m->vertices[2] = {0, 1, 0};
    m->vertices[3] = {0, 0, 1};
    m->vertices[4] = {7, 7, 7};
    m->faces[0] = {{0, 1, 2}, 7, {}};  // normal (0, 0, 1)
    m->faces[1] = {{0, 2, 3}, 7, {}};  // normal (1, 0, 0)
    ComputeFaceNormals(m);
    ComputeVertexNormals(m);
    // A vertex normal is the plain average of its faces' normals, not scaled back to length 1: (0,
    // 0, 1) and (1, 0, 0) give (0.5, 0, 0.5). The unused vertex has no face to divide by and stays
    // zero.
    const Vector3 expected[5] = {{0.5f, 0, 0.5f}, {0, 0, 1}, {0.5f, 0, 0.5f}, {1, 0, 0}, {0, 0, 0}};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(m->vertexNormals[i].x, expected[i].x) << i;
        EXPECT_EQ(m->vertexNormals[i].y, expected[i].y) << i;
        EXPECT_EQ(m->vertexNormals[i].z, expected[i].z) << i;
    }
}

TEST(Normals, FaceLightAndTheSwitchFromFaceLightToLit)
{
    SetDrawTarget(64, 64, 64);
    Scene scene;
    InitScene(&scene);
    Mesh* m = AddMesh(&scene, 3, 1);
    // A face turned towards the camera (normal along -z, into the view axis).
    m->vertices[0] = {0, 0, 0};
    // This winding makes the cross product (0, 1, 0) x (1, 0, 0) = (0, 0, -1), pointing at the
    // camera on the negative z side.
    m->vertices[1] = {0, 1, 0};
    m->vertices[2] = {1, 0, 0};
    m->faces[0] = {{0, 1, 2}, 7, {}};
    m->fillType = FillFaceLight;
    UpdateCamera(scene.camera);
    UpdateMesh(m, scene.camera);
    EXPECT_EQ(m->normalsReady, 1);
    EXPECT_EQ(m->faceNormals[0].z, -1.0f);
    EXPECT_EQ(m->faceLight[0], 255);  // EnvTable at (128, 128)

    // Now lit: the vertex normals were never formed by the face-light path.
    m->fillType = FillLit;
    // normalsReady is already 1 from the face-light pass, so that flag alone cannot decide whether
    // the vertex normals exist.
    UpdateMesh(m, scene.camera);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(m->vertexNormals[i].z, -1.0f) << i;
        EXPECT_EQ(m->envCoords[i].u, 128) << i;
        EXPECT_EQ(m->envCoords[i].v, 128) << i;
    }

    // Normals are kept unless asked to be recomputed.
    m->vertices[1] = {0, 0, 1};  // the face normal would now be (0, 1, 0)
    // Moving a vertex does not refresh the normals by itself; the old -1 must survive this update
    // until recomputeNormals is set.
    UpdateMesh(m, scene.camera);
    EXPECT_EQ(m->vertexNormals[0].z, -1.0f);
    m->recomputeNormals = 1;
    UpdateMesh(m, scene.camera);
    EXPECT_EQ(m->vertexNormals[0].z, 0.0f);
    EXPECT_EQ(m->envCoords[0].v, 256);  // normal (0, 1, 0)
}

TEST(GridMesh, NoCellsIsFatal)
{
    Scene scene;
    InitScene(&scene);
    // The fatal error arrives as a HeadlessExit exception, which lets the test go on and read the
    // recorded message box.
    EXPECT_THROW(AddGridMesh(&scene, 0, 100.0f, DrawFilled, nullptr), HeadlessExit);
    // ASSERT rather than EXPECT, since the next line indexes the first box.
    ASSERT_EQ(Headless.boxes.size(), 1u);
    EXPECT_NE(Headless.boxes[0].text.find("grid mesh with 0 cells"), std::string::npos);
}

}  // namespace
