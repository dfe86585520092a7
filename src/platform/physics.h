// 2D physics on Box2D: trigger boxes, ray casts and point picks.
//
// Model. Every BoxShape owns one Box2D body: dynamic, gravity scale 0, fixed rotation, with one sensor fixture;
// Box2D reports sensor contacts only when a dynamic body is involved and does not update contacts between
// sleeping bodies, so a body may sleep at rest (a touching pair stays touching) and every transform push wakes it.
// Objects move by their transforms; the bodies follow (positions are pushed before each step and before each query), so
// physics never moves anything. Body2D marks the object's physics body and FixedJoint2D is joint state (enabled,
// connected body): the game moves joined objects itself, since a weld joint fights transform-driven motion. Ray casts
// report a shape that contains the ray's origin (at distance 0), which Box2D alone does not.
#pragma once

#include <vector>

#include "platform/object.h"

class b2World;
class b2Body;
class b2Fixture;

namespace tu {

class BoxShape : public Component {
public:
    TU_COMPONENT(BoxShape)
    BoxShape() = default;
    BoxShape(const BoxShape& o) : Component(o), size(o.size), offset(o.offset) {}
    ~BoxShape() override;
    Vec2 size{1, 1};
    Vec2 offset{0, 0};
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    b2Body* body() const { return body_; }

private:
    friend class Physics;
    void sync();
    void makeBody();
    b2Body* body_ = nullptr;
    bool registered_ = false;
};

class Body2D : public Component {
public:
    TU_COMPONENT(Body2D)
};

class FixedJoint2D : public Component {
public:
    TU_COMPONENT(FixedJoint2D)
    Handle<Body2D> connectedBody;
};

struct RayHit {
    BoxShape* shape = nullptr;
    float distance = 0;
    explicit operator bool() const { return shape != nullptr; }
};

class Physics {
public:
    Physics();
    ~Physics();
    /// First shape along the ray from origin, direction dir (normalised here), up to length world units.
    RayHit raycast(Vec2 origin, Vec2 dir, float length);
    /// Topmost enabled shape containing the point (latest created wins), or null.
    BoxShape* overlapPoint(Vec2 p);
    /// One fixed step: push transforms, step Box2D, report overlapping trigger pairs to both sides.
    void step(float dt);
    void syncTransforms();
    b2World* world() { return world_; }
    void addShape(BoxShape* s);
    void removeShape(BoxShape* s);

private:
    b2World* world_ = nullptr;
    std::vector<BoxShape*> shapes_;
    struct Pair {
        Handle<BoxShape> a, b;
    };
    std::vector<Pair> pairs_;  // reused every step
    uint64_t syncedEpoch_ = ~0ull;
};

}  // namespace tu
