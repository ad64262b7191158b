#include "geo/GeoConv.h"
