// The controller; filled in with the window.
