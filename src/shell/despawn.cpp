// Despawn: the effect's way back to its pool.
#include "shell/despawn.h"

#include "shell/simple_pool.h"

void Despawn::OnParticleSystemStopped() { SimplePool::Despawn(gameObject()); }
