#include "SimulatedNetwork.h"
