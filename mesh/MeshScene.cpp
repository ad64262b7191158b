#include "mesh/MeshStore.h"
