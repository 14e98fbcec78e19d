#pragma once

// The deletes of people from the employee and visitor lists.

// Deletes an employee in DM->trWrite without committing: his tokens are
// withdrawn from the controllers and stay as free tokens, operators, events
// and alarms that named him name nobody, his schedules and absences go, and
// then his row. Throws when he is no longer there.
void DeleteUser(int userId);

// Deletes a visitor in DM->trWrite and commits: his pass loses its rights on
// the controllers and stays as a free token without dates, then his row goes.
void DeleteVisitor(int userId);
