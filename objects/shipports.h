#pragma once
// A ship's port list, built from three sources: the fixed ports every ship
// has (the engine and its power cells), the class's "ActivePorts" text, and
// the named nodes of the ship's mesh with their descriptions. The same pass
// collects the engine's exhaust points, the damage effects and the nodes
// that describe a port the class does not name.
//
// "ActivePorts" is a run of entries "port=node,type|" (the last "|" may be
// missing, blanks are part of the names): the mesh node of that name
// becomes the port of that name and type.
class ParameterMap;
class StdShip;

// Rebuilds the ship's "ActivePorts" copy and its ports, and appends to its
// exhaust points, damage effects and inactive port nodes, which the caller
// has emptied. The engine port is index 0; the energy becomes 0.
void BuildShipPorts(StdShip& ship, const ParameterMap& params);
