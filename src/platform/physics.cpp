// Box2D-backed trigger shapes, queries and the fixed step.
#include "platform/physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "platform/runtime.h"

namespace tu {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.f;
// Box2D works in metres with built-in margins (a 0.1 m fattening of every bounding box, 0.005 m slop) sized for
// metre-scale bodies. One world unit is 10 Box2D metres here, so neighbouring cells' shapes (0.16 units apart)
// do not share broad-phase pairs and the overlap test runs only for shapes that are really near each other.
constexpr float kScale = 10.f;
b2Vec2 toB2(float x, float y) { return b2Vec2(x * kScale, y * kScale); }
BoxShape* shapeOf(b2Fixture* f) { return reinterpret_cast<BoxShape*>(f->GetUserData().pointer); }
}  // namespace

BoxShape::~BoxShape() { OnDestroy(); }

// The body is made lazily at the first query or step after activation, so a shape added at run time can have
// its size set right after add<BoxShape>() (its size is fixed from then on).
void BoxShape::OnEnable() {
    ++Object::transformEpoch;  // the next query or step makes or re-enables the body where the object stands
    if (!registered_) {
        rt().physics().addShape(this);
        registered_ = true;
    }
    if (body_) {
        body_->SetEnabled(true);
        body_->SetAwake(true);
    }
}

void BoxShape::makeBody() {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.gravityScale = 0;
    def.fixedRotation = true;
    // Resting bodies may sleep (a sleeping pair keeps its touching contact, so its overlap is still reported);
    // every transform push wakes the body, since Box2D does not update contacts between sleeping bodies.
    def.allowSleep = true;
    Vec3 p = gameObject()->position();
    def.position = toB2(p.x, p.y);
    def.angle = gameObject()->rotation() * kDegToRad;
    body_ = rt().physics().world()->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(size.x / 2 * kScale, size.y / 2 * kScale, toB2(offset.x, offset.y), 0);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.isSensor = true;
    fd.density = 1;
    fd.userData.pointer = reinterpret_cast<uintptr_t>(this);
    body_->CreateFixture(&fd);
}

void BoxShape::OnDisable() {
    if (body_) body_->SetEnabled(false);
}

void BoxShape::OnDestroy() {
    if (registered_) rt().physics().removeShape(this);
    registered_ = false;
    if (body_) rt().physics().world()->DestroyBody(body_);
    body_ = nullptr;
}

void BoxShape::sync() {
    Vec3 p = gameObject()->position();
    float a = gameObject()->rotation() * kDegToRad;
    const b2Vec2 cur = body_->GetPosition();
    const b2Vec2 want = toB2(p.x, p.y);
    if (cur.x != want.x || cur.y != want.y || body_->GetAngle() != a) {
        body_->SetTransform(want, a);
        body_->SetAwake(true);
    }
}

Physics::Physics() : world_(new b2World(b2Vec2(0, 0))) {
    world_->SetContinuousPhysics(false);  // nothing here moves by velocity: no tunnelling to prevent
}

Physics::~Physics() {
    // Shapes outliving the world (a runtime reset) must not touch it again.
    for (BoxShape* s : shapes_) {
        s->body_ = nullptr;
        s->registered_ = false;
    }
    delete world_;
}

void Physics::addShape(BoxShape* s) {
    shapes_.push_back(s);
    ++Object::transformEpoch;
}
void Physics::removeShape(BoxShape* s) { shapes_.erase(std::remove(shapes_.begin(), shapes_.end(), s), shapes_.end()); }

void Physics::syncTransforms() {
    if (Object::transformEpoch == syncedEpoch_) return;  // nothing moved since the last push
    syncedEpoch_ = Object::transformEpoch;
    for (BoxShape* s : shapes_) {
        if (!s->live_) continue;
        if (!s->body_) s->makeBody();
        if (s->body_->IsEnabled()) s->sync();
    }
}

namespace {
struct PointQuery : b2QueryCallback {
    b2Vec2 p;
    BoxShape* best = nullptr;
    uint64_t bestOrder = 0;
    bool ReportFixture(b2Fixture* f) override {
        if (!f->TestPoint(p)) return true;
        BoxShape* s = shapeOf(f);
        if (!best || s->order_ > bestOrder) {
            best = s;
            bestOrder = s->order_;
        }
        return true;
    }
};
struct FirstHit : b2RayCastCallback {
    BoxShape* shape = nullptr;
    float fraction = 1;
    float ReportFixture(b2Fixture* f, const b2Vec2&, const b2Vec2&, float frac) override {
        if (frac <= fraction) {
            fraction = frac;
            shape = shapeOf(f);
        }
        return frac;  // clip the ray: only nearer hits are reported afterwards
    }
};
}  // namespace

BoxShape* Physics::overlapPoint(Vec2 p) {
    syncTransforms();
    PointQuery q;
    q.p = toB2(p.x, p.y);
    b2AABB box;
    box.lowerBound = toB2(p.x - 0.001f, p.y - 0.001f);
    box.upperBound = toB2(p.x + 0.001f, p.y + 0.001f);
    world_->QueryAABB(&q, box);
    return q.best;
}

RayHit Physics::raycast(Vec2 origin, Vec2 dir, float length) {
    float n = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    if (n <= 0 || length <= 0) return {};
    BoxShape* inside = overlapPoint(origin);  // also syncs transforms
    if (inside) return {inside, 0};
    FirstHit cb;
    b2Vec2 a = toB2(origin.x, origin.y), b = toB2(origin.x + dir.x / n * length, origin.y + dir.y / n * length);
    world_->RayCast(&cb, a, b);
    if (!cb.shape) return {};
    return {cb.shape, cb.fraction * length};
}

void Physics::step(float dt) {
    syncTransforms();
    world_->Step(dt, 1, 1);
    pairs_.clear();
    for (b2Contact* c = world_->GetContactList(); c; c = c->GetNext()) {
        if (!c->IsTouching() || !c->IsEnabled()) continue;
        b2Fixture* fa = c->GetFixtureA();
        b2Fixture* fb = c->GetFixtureB();
        if (!fa->GetBody()->IsEnabled() || !fb->GetBody()->IsEnabled()) continue;
        pairs_.push_back({shapeOf(fa), shapeOf(fb)});
    }
    for (size_t i = 0; i < pairs_.size(); ++i) {
        for (int side = 0; side < 2; ++side) {
            BoxShape* self = (side == 0 ? pairs_[i].a : pairs_[i].b).get();
            BoxShape* other = (side == 0 ? pairs_[i].b : pairs_[i].a).get();
            if (!self || !other || !self->isActiveAndEnabled() || !other->isActiveAndEnabled()) continue;
            Object* o = self->gameObject();
            for (size_t k = 0; k < o->components().size(); ++k) {
                Component* c = o->components()[k].get();
                if (c->live_) c->OnTriggerStay(other);
            }
        }
    }
}

}  // namespace tu
