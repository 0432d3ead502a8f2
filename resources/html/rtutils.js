// Small helpers of the pages.
function getElement(id) {
    return document.getElementById(id);
}
