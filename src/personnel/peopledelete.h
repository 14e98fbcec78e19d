#pragma once

// The deletes of people from the employee and visitor lists. Like every
// domain delete, each commits its own work in DM->trWrite under a guard (so
// the hardware server's wake-up goes out with it); inside a caller's guard it
// joins the caller's save instead, and the caller commits. An error rolls the
// whole delete back and is raised.

// Deletes an employee: his tokens are withdrawn from the controllers and stay
// as free tokens, operators, events and alarms that named him name nobody,
// his schedules and absences go, and then his row. Throws when he is no
// longer there.
void DeleteUser(int userId);

// Deletes a visitor: his pass loses its rights on the controllers and stays
// as a free token without dates, then his row goes.
void DeleteVisitor(int userId);
